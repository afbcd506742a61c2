// Operating-system hooks of the C library (newlib-nano) on the bare chip: a heap bounded by the linker
// script's heap region, console output through board_write(), and harmless answers for everything else.
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

#include "board_io.h"

#undef errno
extern "C" int errno;

extern "C" {
// Heap region from the linker script: from the end of .bss up to the reserved main stack.
extern uint8_t _heap_start;
extern uint8_t _heap_end;

__attribute__((weak)) int board_write(int, const char*, int len) {
    return len;
}

void* _sbrk(ptrdiff_t increment) {
    static uint8_t* brk = &_heap_start;
    uint8_t* const previous = brk;
    // Compare sizes, not pointers, so that no intermediate pointer leaves the region.
    const ptrdiff_t room = &_heap_end - brk;
    const ptrdiff_t used = brk - &_heap_start;
    if (increment > room || -increment > used) {
        errno = ENOMEM;
        return reinterpret_cast<void*>(-1);
    }
    brk += increment;
    return previous;
}

int _write(int fd, const char* data, int len) {
    if (fd != 1 && fd != 2) {
        errno = EBADF;
        return -1;
    }
    if (len <= 0) return 0;
    return board_write(fd, data, len);
}

// No console input: every read is at its end.
int _read(int, char*, int) {
    return 0;
}

int _close(int) {
    errno = EBADF;
    return -1;
}

int _fstat(int, struct stat* st) {
    st->st_mode = S_IFCHR;
    return 0;
}

int _isatty(int fd) {
    return fd >= 0 && fd <= 2 ? 1 : 0;
}

int _lseek(int, int, int) {
    return 0;
}

[[noreturn]] void _exit(int) {
    for (;;) {
    }
}

int _kill(int, int) {
    errno = EINVAL;
    return -1;
}

int _getpid(void) {
    return 1;
}
}  // extern "C"
