// The time bases on the virtual MCU: TIM10's 1 kHz interrupt with its once-a-second monitor call, and the
// SysTick busy-wait. Here the task monitor only counts its calls and the run-time counter is the test's own.
#include <gtest/gtest.h>

#include "Clock.h"
#include "delay.h"
#include "on_board.h"
#include "stm32f4xx.h"
#include "stm32f4xx_tim.h"
#include "system_stm32f4xx.h"
#include "timer.h"
#include "vmcu/cpu.h"
#include "vmcu/poll.h"

volatile uint64_t FreeRTOSRunTimeTicks;
static unsigned g_monitorCalls;
extern "C" void TaskMonitorForC(void) {
    g_monitorCalls++;
}

namespace {

using t60_test::OnBoardTestP;

void clockAsInTheFirmware() {
    SystemInit();
    HSI_Init(16, 200, 2, 7);
}

struct MonitorCase {
    unsigned interrupts;
    unsigned monitorCalls;
    std::uint32_t countAfter;
};

class Tim10 : public OnBoardTestP<MonitorCase> {};

TEST_P(Tim10, CallsTheMonitorOnceEveryThousandInterrupts) {
    const MonitorCase c = GetParam();
    vmcu::Ticks start = 0, end = 0;
    boot([&] {
        clockAsInTheFirmware();
        g_monitorCalls = 0;
        Timer10IntCnt = 0;
        start = vmcu::now();
        ConfigureTimeForRunTimeStats();
        while (FreeRTOSRunTimeTicks < c.interrupts) __WFI();
        end = vmcu::now();
        TIM_Cmd(TIM10, DISABLE);
    });
    EXPECT_EQ(g_monitorCalls, c.monitorCalls);
    EXPECT_EQ(Timer10IntCnt, c.countAfter);
    // The time-base set-up loads the prescaler with an update event, so the first interrupt comes at once and
    // the rest every millisecond.
    EXPECT_NEAR(vmcu::toSeconds(end - start), (c.interrupts - 1) * 0.001, 0.00002);
}

INSTANTIATE_TEST_SUITE_P(Counts, Tim10,
                         ::testing::Values(MonitorCase{999, 0, 999}, MonitorCase{1000, 1, 0},
                                           MonitorCase{1001, 1, 1}, MonitorCase{2500, 2, 500}));

struct DelayCase {
    const char* name;
    std::uint32_t us;
    std::uint32_t startBelow;  // start once the SysTick counter is below this value (reload is 100000)
};

class DelayUs : public OnBoardTestP<DelayCase> {};

// At 100 MHz a microsecond is 100 SysTick counts; the wait adds the reading of the counter, whose reads the
// virtual board spaces out by up to a microsecond in a long wait.
TEST_P(DelayUs, LastsTheRequestedCountsAcrossReloads) {
    const DelayCase c = GetParam();
    vmcu::Ticks elapsed = 0;
    boot([&] {
        clockAsInTheFirmware();
        delay_init(100);
        while (SysTick->VAL >= c.startBelow) {
        }
        const vmcu::Ticks t0 = vmcu::now();
        delay_us(c.us);
        elapsed = vmcu::now() - t0;
    });
    const vmcu::Ticks wanted = c.us * 100ull;
    EXPECT_GE(elapsed + 2, wanted);  // a reload passed costs the counter one count
    EXPECT_LE(elapsed, wanted + vmcu::kMaxCounterStep);
}

INSTANTIATE_TEST_SUITE_P(Waits, DelayUs,
                         ::testing::Values(DelayCase{"one_us", 1, 100001},
                                           DelayCase{"one_us_at_reload", 1, 40},
                                           DelayCase{"across_one_reload", 10, 300},
                                           DelayCase{"across_two_reloads", 1500, 100001}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
