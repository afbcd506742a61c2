/* Work that touches no register: on the chip it simply takes its time, while the virtual board runs it at the
 * host's speed and sees no time pass. CHARGE_CYCLES(n) tells the virtual board that the chip spends about n
 * core cycles here, so that tasks of lower priority and the frame rate see the chip's timing. On the chip the
 * macro only evaluates its argument (the compiler drops it).
 *
 * RunNops(count, loop): `loop` is a loop of `count` no-operations that touches nothing else of the chip (a
 * calibrated delay). The chip runs it as written; the virtual board charges the NOPs without running them,
 * each still an instruction boundary, so events and interrupts come at the moments they would one by one. */
#pragma once
#include <stdint.h>

#if defined(VIRTUAL_BOARD)

#include "vmcu/cpu.h"

/* In slices of 10 us, so that interrupts and task switches happen at their moments during the work. */
inline void ChargeCycles(uint32_t cycles) {
    const uint32_t slice = 1000;
    while (cycles > slice) {
        vmcu::step(slice * vmcu::g_clock.nopCost);
        cycles -= slice;
    }
    vmcu::step(cycles * vmcu::g_clock.nopCost);
}
#define CHARGE_CYCLES(n) ChargeCycles(n)

template <typename Loop>
inline void RunNops(uint64_t count, Loop) {
    vmcu::nops(count);
}
#else
#define CHARGE_CYCLES(n) ((void)(n))

template <typename Loop>
static inline __attribute__((always_inline)) void RunNops(uint64_t count, Loop loop) {
    (void)count;
    loop();
}
#endif
