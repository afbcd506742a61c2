// The firmware's busy-waits last on the virtual board what they last on the chip.
//
// The chip's figures are worked out from the stm32 build's disassembly (arm-none-eabi-objdump) and the
// Cortex-M4 instruction timings at 100 MHz, the loops running from the ART instruction cache (enabled with
// the prefetch by the clock set-up, so the three flash wait states cost nothing once a loop is cached):
// - Sys.Delay_mS(1): 5800 passes of 9 cycles (six NOPs, SUBS, taken BNE; the last BNE falls through in 1)
//   and 12 cycles of call, loop control and return: 52 211 cycles.
// - my_delay_ms(1) is not yet charged its chip length: its compiled loop takes 83 cycles a pass (MOVS,
//   20 x (NOP, SUBS, BNE), SUBS, BNE), 4.15 ms a unit rather than the nominal millisecond, and the start-up
//   timings of the panel and the tasks would move with it; the virtual board keeps the nominal millisecond.
// A taken branch is counted 1 + P with P = 1 (short targets on word boundaries), a call or return 2.
// - delay_us(10): 1000 SysTick counts from the reference read, which comes 14 cycles after the call; the
//   counter is read every 17 cycles, so the loop sees the 1000 counts 0 to 16 cycles late, and returns in 8
//   more: 1022 to 1038 cycles, 1030 taken.
#include <gtest/gtest.h>

#include <string>

#include "Clock.h"
#include "UserSys.h"
#include "delay.h"
#include "on_board.h"
#include "system_stm32f4xx.h"
#include "vmcu/cpu.h"

namespace {

struct BusyWaitCase {
    const char* name;
    void (*wait)();
    vmcu::Ticks chipCycles;
};

class BusyWait : public t60_test::OnBoardTestP<BusyWaitCase> {};

TEST_P(BusyWait, LastsWithinTenPercentOfTheChip) {
    const BusyWaitCase& c = GetParam();
    vmcu::Ticks elapsed = 0;
    boot([&] {
        SystemInit();
        HSI_Init(16, 200, 2, 7);  // 100 MHz, as the firmware sets it
        delay_init(100);
        const vmcu::Ticks start = vmcu::now();
        c.wait();
        elapsed = vmcu::now() - start;
    });
    EXPECT_NEAR(static_cast<double>(elapsed), static_cast<double>(c.chipCycles), 0.1 * c.chipCycles);
}

INSTANTIATE_TEST_SUITE_P(Loops, BusyWait,
                         ::testing::Values(BusyWaitCase{"Delay_mS_1", [] { Sys.Delay_mS(1); }, 52'211},
                                           BusyWaitCase{"delay_us_10", [] { delay_us(10); }, 1'030}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
