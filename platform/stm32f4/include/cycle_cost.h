/* Work that touches no register: on the chip it simply takes its time, while the virtual board runs it at the
 * host's speed and sees no time pass. CHARGE_CYCLES(n) tells the virtual board that the chip spends about n
 * core cycles here, so that tasks of lower priority and the frame rate see the chip's timing. On the chip the
 * macro only evaluates its argument (the compiler drops it). */
#pragma once

#if defined(VIRTUAL_BOARD)
#include <stdint.h>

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
#else
#define CHARGE_CYCLES(n) ((void)(n))
#endif
