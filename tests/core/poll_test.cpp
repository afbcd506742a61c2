// Polling firmware on the virtual MCU: waits that skip ahead end at the same virtual moment as when every
// pass runs, and a poll of a counter sees the chip's value at the moment of each read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stm32f4xx.h"
#include "vmcu/cpu.h"
#include "vmcu/event.h"
#include "vmcu/mcu.h"
#include "vmcu/periph/pins.h"
#include "vmcu/periph/system.h"
#include "vmcu/poll.h"

namespace {

struct Outcome {
    vmcu::StopReason stop = vmcu::StopReason::None;
    vmcu::Ticks end = 0;       // when the firmware's wait ended, or the run stopped
    std::uint64_t passes = 0;  // passes of the firmware's loop
    vmcu::PollStats stats;
};

Outcome g_outcome;

// Boots `entry` on a fresh MCU at 100 MHz, with or without the poll watcher, for at most `until`.
Outcome boot(int (*entry)(), bool accelerate, vmcu::Ticks until = vmcu::seconds(1),
             const std::function<void()>& wire = {}) {
    vmcu::mcu().powerUp({0, 0, until});
    vmcu::setCoreClockHz(100'000'000);
    vmcu::setPollAcceleration(accelerate);
    if (wire) wire();
    g_outcome = {};
    const vmcu::StopReason stop = vmcu::mcu().run(nullptr, entry);
    Outcome o = g_outcome;
    o.stop = stop;
    if (stop != vmcu::StopReason::FirmwareExited) o.end = vmcu::now();
    o.stats = vmcu::pollStats();
    vmcu::setPollAcceleration(true);
    return o;
}

// ---- status flags ---------------------------------------------------------------------------------------

struct FlagWait {
    const char* name;
    void (*start)();  // starts what sets the flag
    bool (*done)();   // one look at the flag
};

const FlagWait* g_wait = nullptr;

int waitForFlag() {
    g_wait->start();
    std::uint64_t passes = 0;
    do {
        ++passes;
    } while (!g_wait->done());
    g_outcome.end = vmcu::now();
    g_outcome.passes = passes;
    return 0;
}

// Waits long enough for the watcher to skip (it runs the first 131 072 identical passes).
const FlagWait kFlagWaits[] = {
    {"UsartTransmissionComplete",
     [] {
         RCC->APB2ENR |= RCC_APB2ENR_USART1EN;
         USART1->BRR = 26667;  // 600 baud from the 16 MHz APB2 clock: 16.7 ms a byte
         USART1->CR1 = USART_CR1_UE | USART_CR1_TE;
         (void)static_cast<std::uint32_t>(USART1->SR);  // SR read, then DR write: TC clears
         USART1->DR = 'A';
     },
     [] { return (USART1->SR & USART_SR_TC) != 0; }},
    {"TimerUpdate",
     [] {
         RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;
         TIM2->PSC = 16'000 - 1;  // 1 kHz from the 16 MHz APB1 timer clock
         TIM2->EGR = TIM_EGR_UG;
         TIM2->SR = 0;
         TIM2->ARR = 20 - 1;
         TIM2->CR1 = TIM_CR1_CEN;
     },
     [] { return (TIM2->SR & TIM_SR_UIF) != 0; }},
    {"SysTickCountFlag",
     [] {
         SysTick->LOAD = 0x7FFFFF;  // 84 ms
         SysTick->VAL = 0;
         SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_ENABLE_Msk;
     },
     [] { return (SysTick->CTRL & SysTick_CTRL_COUNTFLAG_Msk) != 0; }},
};

class FlagPoll : public ::testing::TestWithParam<FlagWait> {};

TEST_P(FlagPoll, EndsWhereEveryPassWouldEndInAFractionOfThePasses) {
    g_wait = &GetParam();
    const Outcome every = boot(waitForFlag, false);
    const Outcome skipping = boot(waitForFlag, true);
    ASSERT_EQ(every.stop, vmcu::StopReason::FirmwareExited);
    ASSERT_EQ(skipping.stop, vmcu::StopReason::FirmwareExited);
    EXPECT_GT(every.end, 10 * vmcu::kTicksPerMs);
    EXPECT_EQ(skipping.end, every.end);
    EXPECT_LT(skipping.passes * 4, every.passes);
    EXPECT_GE(skipping.stats.skips, 1u);
}

INSTANTIATE_TEST_SUITE_P(Waits, FlagPoll, ::testing::ValuesIn(kFlagWaits),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a counter ------------------------------------------------------------------------------------------

struct CounterRead {
    vmcu::Ticks at;
    std::uint32_t value;
};
std::vector<CounterRead> g_reads;
vmcu::Ticks g_cleared = 0;

// A delay1ms-style wait: SysTick counts down from 0xFFFFFF on the core clock; clear it, then read until
// 100 000 cycles have passed.
int waitOneMillisecondOnSysTick() {
    SysTick->LOAD = 0xFFFFFF;
    SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_ENABLE_Msk;
    for (int i = 0; i < 3; ++i) {  // the watcher has its look by the later waits
        SysTick->VAL = 0;
        g_cleared = vmcu::now();
        g_reads.clear();
        for (;;) {
            const std::uint32_t v = SysTick->VAL;
            g_reads.push_back({vmcu::now(), v});
            if (0xFFFFFFu - v >= 100'000u) break;
        }
    }
    g_outcome.end = vmcu::now();
    g_outcome.passes = g_reads.size();
    return 0;
}

TEST(CounterPoll, EveryReadShowsTheCountAtItsMomentAndTheWaitEndsWithinAMicrosecond) {
    const Outcome o = boot(waitOneMillisecondOnSysTick, true);
    ASSERT_EQ(o.stop, vmcu::StopReason::FirmwareExited);
    // Cleared at g_cleared, the counter reloads 0xFFFFFF at the next clock and counts down every clock.
    for (const CounterRead& r : g_reads)
        ASSERT_EQ(r.value, 0xFFFFFFu - (r.at - g_cleared - 1)) << "read at " << r.at - g_cleared;
    const vmcu::Ticks wanted = g_cleared + 1 + 100'000;  // the first moment the condition holds
    EXPECT_GE(o.end, wanted);
    EXPECT_LT(o.end, wanted + vmcu::kMaxCounterStep);
    EXPECT_LT(g_reads.size(), 2'000u);  // against 50 000 reads a bus access apart
    EXPECT_GE(o.stats.counterWaits, 1u);
}

// ---- the masked endless loop ----------------------------------------------------------------------------

constexpr vmcu::Pin kInput{'A', 8};
constexpr vmcu::Pin kOutput{'A', 15};
constexpr bool kReload = true;

template <bool Reload>
int mirrorWithInterruptsMasked() {
    RCC->AHB1ENR |= RCC_AHB1ENR_GPIOAEN;
    GPIOA->MODER = (GPIOA->MODER & ~(3u << 30)) | 1u << 30;  // PA15 output, PA8 input
    SysTick->LOAD = 100'000 - 1;  // the 1 ms tick keeps running and pending its interrupt
    SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_TICKINT_Msk | SysTick_CTRL_ENABLE_Msk;
    IWDG->KR = 0xCCCC;  // 0.512 s at the reset prescaler and reload
    __disable_irq();
    for (;;) {
        if (Reload) IWDG->KR = 0xAAAA;
        GPIOA->BSRR = (GPIOA->IDR & (1u << 8)) ? 1u << 15 : 1u << 31;
    }
}

struct MirrorRun {
    Outcome outcome;
    std::vector<vmcu::Ticks> edges;  // PA15's changes
    vmcu::Ticks watchdogExpiry = vmcu::kNever;
};

MirrorRun runMirror(int (*entry)(), bool accelerate) {
    MirrorRun run;
    vmcu::PinWatch watch = vmcu::pins().watch(kOutput, [&](bool, vmcu::Ticks when) {
        if (when > 0) run.edges.push_back(when);  // not the reset of the boot
    });
    vmcu::Event rise([] { vmcu::pins().drive(kInput, vmcu::DeviceDrive::High); });
    vmcu::Event fall([] { vmcu::pins().drive(kInput, vmcu::DeviceDrive::Low); });
    run.outcome = boot(entry, accelerate, vmcu::seconds(1.5), [&] {
        vmcu::pins().drive(kInput, vmcu::DeviceDrive::Low);
        rise.scheduleAt(vmcu::seconds(0.3));
        fall.scheduleAt(vmcu::seconds(1.1) + 7);
    });
    run.watchdogExpiry = vmcu::watchdog().expiry();
    vmcu::pins().drive(kInput, vmcu::DeviceDrive::None);
    return run;
}

TEST(MaskedLoop, FollowsItsInputAtTheSameMomentsAndKeepsTheWatchdogAtBay) {
    const MirrorRun every = runMirror(mirrorWithInterruptsMasked<kReload>, false);
    const MirrorRun skipping = runMirror(mirrorWithInterruptsMasked<kReload>, true);
    EXPECT_EQ(every.outcome.stop, vmcu::StopReason::TimeLimit);
    EXPECT_EQ(skipping.outcome.stop, vmcu::StopReason::TimeLimit);
    ASSERT_EQ(every.edges.size(), 3u);  // PA15 becomes an output (low), then follows PA8 up and down
    EXPECT_EQ(skipping.edges, every.edges);
    EXPECT_EQ(skipping.watchdogExpiry, every.watchdogExpiry);
    EXPECT_GT(skipping.outcome.stats.skippedTicks, vmcu::seconds(1.4));
}

TEST(MaskedLoop, WithoutReloadsIsResetByTheWatchdogAtTheSameMoment) {
    const MirrorRun every = runMirror(mirrorWithInterruptsMasked<!kReload>, false);
    const MirrorRun skipping = runMirror(mirrorWithInterruptsMasked<!kReload>, true);
    EXPECT_EQ(every.outcome.stop, vmcu::StopReason::WatchdogReset);
    EXPECT_EQ(skipping.outcome.stop, vmcu::StopReason::WatchdogReset);
    EXPECT_EQ(skipping.outcome.end, every.outcome.end);
    EXPECT_NEAR(vmcu::toSeconds(skipping.outcome.end), 0.512, 0.001);
}

}  // namespace
