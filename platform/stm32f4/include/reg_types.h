/* Register word types of the peripheral register structures.
 *
 * On the chip a register is a volatile word at its memory-mapped address. On the virtual board it is a
 * register object of the MCU model (vmcu::Reg32), so that every access goes through the peripheral model and
 * costs virtual time; the peripheral library is written once against these types. Reserved gaps in the
 * structures use the same type so that offsets match the reference manual on both builds. */
#pragma once
#include <stdint.h>

#if defined(VIRTUAL_BOARD)
#include "vmcu/reg.h"
typedef vmcu::Reg32 reg32_t;
#define __IO
#define __I
#define __O
#else
typedef volatile uint32_t reg32_t;
#define __IO volatile
#define __I volatile const
#define __O volatile
#endif
