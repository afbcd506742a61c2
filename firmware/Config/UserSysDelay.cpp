// The system module's busy-wait, in a file of its own so that the drivers that wait with it (the NOR flash's
// write-enable pause) can be tested without the rest of the system module.
#include "UserSys.h"

#include "stm32f4xx.h"

// One pass of the inner loop, as the stm32 build compiles it (arm-none-eabi-gcc 12.2, -Os): six NOPs, SUBS
// and a taken BNE. Cortex-M4 timings: NOP 1, SUBS 1, taken branch 1 + P with P = 1 (16-bit target on a word
// boundary), so 9 cycles. The 16-byte loop fills one line of the ART instruction cache, which the clock
// set-up enables with the prefetch, so the three flash wait states at 100 MHz are paid on the first pass
// only. A round of 5800 passes is 52 200 cycles: 0.522 ms at 100 MHz.
constexpr uint32_t kDelayPassCycles = 9;

void SystemCls::Delay_mS(unsigned char c) {
    for (; c > 0; c--) {
        BusyLoop(5800, kDelayPassCycles, [] {
            __NOP();
            __NOP();
            __NOP();
            __NOP();
            __NOP();
            __NOP();
        });
    }
}
