#include "printf.h"

#include "UART.h"

#if !defined(VIRTUAL_BOARD)
// On the chip the C library hands its output to board_write() (stdout and stderr alike): one byte at a time
// into the send queue, each as fputc would have put it. On the virtual board the C library is the host's and
// its output stays on the board process's own console.
extern "C" int board_write(int fd, const char* data, int len) {
    (void)fd;
    for (int i = 0; i < len; i++) my_fputc((uint8_t)(data[i] & 0xFF));
    return len;
}
#endif
