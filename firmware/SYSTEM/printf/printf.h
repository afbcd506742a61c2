/* The C library's character output goes into the serial send queue, so formatted printing (the kernel's
 * assertion reports among it) leaves through the UART task like every other text. */
#pragma once
