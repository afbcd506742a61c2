/* Character output of the C library on the chip.
 *
 * printf and friends end in _write(), which hands the bytes to board_write(). The board's own definition is
 * weak and discards the bytes; a firmware routes its console output by defining board_write() itself, for
 * example into its serial send queue. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Write `len` bytes of `data` for file descriptor `fd` (1 = stdout, 2 = stderr); returns the count taken. */
int board_write(int fd, const char* data, int len);

#ifdef __cplusplus
}
#endif
