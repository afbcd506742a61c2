#include "printf.h"

#include "UART.h"

// The C library hands its standard output to board_write() (on the chip through _write(), on the virtual board
// through the board's own stream): one byte at a time into the send queue, each as fputc would have put it.
extern "C" int board_write(int fd, const char* data, int len) {
    (void)fd;
    for (int i = 0; i < len; i++) my_fputc((uint8_t)(data[i] & 0xFF));
    return len;
}
