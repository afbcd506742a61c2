// How the STM32F412 description meets the virtual MCU: a register is a register object whose accesses go
// through its peripheral model and cost virtual time, a peripheral instance is the register block the virtual
// MCU keeps for its base address, a single bit is a single-bit access of the register model, and the core
// instructions act on the virtual core.
#pragma once
#include <stdint.h>

#include "vmcu/core_access.h"
#include "vmcu/periph/bus8080.h"
#include "vmcu/reg.h"

typedef vmcu::Reg32 reg32_t;
#define __IO
#define __I
#define __O

namespace vmcu {
// The register block of the instance at `Base`: one object per base address, bound to its model by the
// virtual MCU before main() runs.
template <typename Block, uintptr_t Base>
inline Block registerBlock{};
}  // namespace vmcu

#define STM32F412_INSTANCE(type, base) (&::vmcu::registerBlock<type, (base)>)
#define STM32F412_BIT(reg, address, bit) (::vmcu::BitRef((reg), (bit)))

static inline void __NOP(void) {
    vmcu::nop();
}
static inline void __WFI(void) {
    vmcu::waitForInterrupt();
}
static inline void __DSB(void) {
    vmcu::nop();
}
static inline void __ISB(void) {
    vmcu::nop();
}
static inline void __DMB(void) {
    vmcu::nop();
}
static inline void __disable_irq(void) {
    vmcu::setPrimask(1);
}
static inline void __enable_irq(void) {
    vmcu::setPrimask(0);
}
static inline uint32_t __get_PRIMASK(void) {
    return vmcu::primask();
}
static inline void __set_PRIMASK(uint32_t v) {
    vmcu::setPrimask(v & 1u);
}
static inline uint32_t __get_BASEPRI(void) {
    return vmcu::basepri();
}
static inline void __set_BASEPRI(uint32_t v) {
    vmcu::setBasepri(v);
}
static inline uint32_t __get_IPSR(void) {
    return vmcu::activeException();
}

/* BusyLoop(passes, cyclesPerPass, pass): a counted busy-wait whose pass is made of no-operations only. The
 * chip runs the loop as written; the virtual board charges `cyclesPerPass` core cycles a pass without running
 * it and takes interrupts between passes, as the chip does. `cyclesPerPass` is the chip's cost of one pass of
 * the compiled loop, worked out where the loop is written. */
#ifdef __cplusplus
template <typename Pass>
static inline void BusyLoop(uint32_t passes, uint32_t cyclesPerPass, Pass) {
    vmcu::spin(passes, cyclesPerPass);
}
#endif

/* CHARGE_CYCLES(n): work that touches no register takes about n core cycles on the chip. The virtual board
 * runs it at the host's speed and sees no time pass, so it charges them here, in slices of 10 us so that
 * interrupts and task switches happen at their moments during the work. */
#ifdef __cplusplus
static inline void ChargeCycles(uint32_t cycles) {
    const uint32_t slice = 1000;
    while (cycles > slice) {
        vmcu::step(slice * vmcu::g_clock.nopCost);
        cycles -= slice;
    }
    vmcu::step(cycles * vmcu::g_clock.nopCost);
}
#endif
#define CHARGE_CYCLES(n) ChargeCycles(n)

/* Bus8080WriteWords(BUS8080_PINS(d0, ..., d7, strobe, select), words, count, stride, write16, cyclesPerWord)
 * is write16(words[i * stride]) for each i < count, write16 being the firmware's routine that sends one
 * 16-bit word with 22 single-pin writes (select low, the high byte on d0..d7, strobe low, strobe high, the
 * low byte, strobe low, strobe high, select high), which costs the chip `cyclesPerWord` core cycles a word
 * with the call. The virtual board hands whole runs to the device on the bus whenever nothing else could
 * tell the difference, charging the same time (vmcu/periph/bus8080.h). */
#define BUS8080_PINS(d0, d1, d2, d3, d4, d5, d6, d7, strobe, select) \
    (::vmcu::Bus8080Pins{{d0, d1, d2, d3, d4, d5, d6, d7}, strobe, select})
#ifdef __cplusplus
static inline void Bus8080WriteWords(const vmcu::Bus8080Pins& pins, const uint16_t* words, uint32_t count,
                                     uint32_t stride, void (*write16)(uint16_t), uint32_t cyclesPerWord) {
    vmcu::bus8080WriteWords(pins, words, count, stride, write16, cyclesPerWord);
}
#endif
