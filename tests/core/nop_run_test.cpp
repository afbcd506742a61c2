// A run of NOPs charged at once (vmcu::nops, behind the firmware's calibrated delays) against the same NOPs
// one by one: the same end, and events and interrupts at the same instruction boundaries, also while the poll
// watcher looks at the accesses of the interrupt handler.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stm32f4xx.h"
#include "vmcu/cpu.h"
#include "vmcu/event.h"
#include "vmcu/exceptions.h"
#include "vmcu/mcu.h"
#include "vmcu/poll.h"

namespace {

constexpr std::uint64_t kNops = 3'000'000;  // 30 ms at 100 MHz

vmcu::Handler g_table[vmcu::kExceptionCount];
std::vector<vmcu::Ticks> g_ticks;   // when the SysTick handler ran
std::vector<vmcu::Ticks> g_events;  // when the board's event ran
vmcu::Ticks g_end = 0;
bool g_oneByOne = false;

int delayWithTicksRunning() {
    SysTick->LOAD = 12'345 - 1;  // an interrupt every 123.45 us
    SysTick->VAL = 0;
    SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_TICKINT_Msk | SysTick_CTRL_ENABLE_Msk;
    if (g_oneByOne) {
        for (std::uint64_t i = 0; i < kNops; ++i) vmcu::nop();
    } else {
        vmcu::nops(kNops);
    }
    g_end = vmcu::now();
    return 0;
}

struct Outcome {
    std::vector<vmcu::Ticks> ticks, events;
    vmcu::Ticks end = 0;
    vmcu::PollStats stats;
};

Outcome run(bool oneByOne) {
    g_oneByOne = oneByOne;
    g_ticks.clear();
    g_events.clear();
    vmcu::mcu().powerUp({0, 0, vmcu::seconds(1)});
    vmcu::exceptions().setVectorTable(g_table);
    g_table[vmcu::kSysTick] = [] {
        g_ticks.push_back(vmcu::now());
        (void)static_cast<std::uint32_t>(SysTick->CTRL);  // an access for the poll watcher to see
    };
    vmcu::Event event([&] {
        g_events.push_back(vmcu::now());
        event.scheduleIn(997);
    });
    event.scheduleAt(501);
    EXPECT_EQ(vmcu::mcu().run(nullptr, delayWithTicksRunning), vmcu::StopReason::FirmwareExited);
    return {g_ticks, g_events, g_end, vmcu::pollStats()};
}

TEST(NopRun, MeetsEventsAndInterruptsWhereNopsOneByOneWould) {
    const Outcome oneByOne = run(true);
    const Outcome atOnce = run(false);
    EXPECT_GE(oneByOne.end, kNops);
    EXPECT_EQ(atOnce.end, oneByOne.end);
    EXPECT_GT(oneByOne.ticks.size(), 200u);
    EXPECT_EQ(atOnce.ticks, oneByOne.ticks);
    EXPECT_EQ(atOnce.events, oneByOne.events);
    EXPECT_EQ(atOnce.stats.skips, oneByOne.stats.skips);
    EXPECT_EQ(atOnce.stats.counterWaits, oneByOne.stats.counterWaits);
}

}  // namespace
