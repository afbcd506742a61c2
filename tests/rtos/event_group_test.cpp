// Event groups on the virtual board: waits that time out, return at once or end early, with and without
// clearing, for any or all of the bits.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "FreeRTOS.h"
#include "kernel_boot.h"
#include "event_groups.h"
#include "task.h"

using rtos_test::bootKernel;
using vboard::note;
using vmcu::kTicksPerMs;
using vmcu::kTicksPerUs;
using vmcu::Ticks;

namespace {

enum Tag { kReturned = 1, kResult, kBitsAfter, kSetResult, kClearResult, kGet };

// One wait and its outcome. Ticks count from the start of the scheduler, and one tick is 1 ms in
// the checks. The ticks in `sets` must be above 0 and rising, because the setter sleeps for the
// difference between neighbours.
struct WaitCase {
    const char* name;
    EventBits_t preset;                                    // set before the wait
    std::vector<std::pair<TickType_t, EventBits_t>> sets;  // another task sets these bits at these ticks
    EventBits_t waitFor;
    bool clearOnExit;
    bool waitForAll;
    TickType_t timeout;
    // Expected:
    TickType_t returnTick;
    // The group's value when the wait ended, before any clearing. It can hold bits that were not
    // waited for.
    EventBits_t result;
    EventBits_t bitsAfter;
};

// The task functions are passed as plain function pointers and cannot capture, so the case and the
// group reach them through these globals.
const WaitCase* g_case = nullptr;
EventGroupHandle_t g_group = nullptr;

class Waits : public ::testing::TestWithParam<WaitCase> {};

// The waiter has priority 2 and the setter 1. The waiter therefore blocks before the first bit is
// set, and it preempts the setter as soon as a set satisfies the wait, so its notes are taken
// before the setter can go on.
TEST_P(Waits, EndWhenExpectedWithTheBitsExpected) {
    g_case = &GetParam();
    auto r = bootKernel(
        [] {
            g_group = xEventGroupCreate();
            // This runs before the scheduler starts, so a preset bit is already there when the
            // waiter first looks.
            if (g_case->preset) xEventGroupSetBits(g_group, g_case->preset);
            xTaskCreate(
                [](void*) {
                    const WaitCase& c = *g_case;
                    EventBits_t got =
                        xEventGroupWaitBits(g_group, c.waitFor, c.clearOnExit ? pdTRUE : pdFALSE,
                                            c.waitForAll ? pdTRUE : pdFALSE, c.timeout);
                    // The tick is noted first, so that the later calls cannot shift it.
                    note(kReturned, xTaskGetTickCount());
                    note(kResult, got);
                    note(kBitsAfter, xEventGroupGetBits(g_group));
                    // A FreeRTOS task must not return from its function, so both tasks go to sleep
                    // when they are done.
                    vTaskDelay(portMAX_DELAY);
                },
                "waiter", 256, nullptr, 2, nullptr);
            xTaskCreate(
                [](void*) {
                    TickType_t reference = 0;
                    for (const auto& [tick, bits] : g_case->sets) {
                        // vTaskDelayUntil moves `reference` on by the delay, so it always holds
                        // the last wake-up tick. For sets at 5 and 8 it sleeps 5 - 0 = 5 ticks,
                        // then 8 - 5 = 3, and wakes at tick 8 however long the set call took.
                        vTaskDelayUntil(&reference, tick - reference);
                        xEventGroupSetBits(g_group, bits);
                    }
                    vTaskDelay(portMAX_DELAY);
                },
                "setter", 256, nullptr, 1, nullptr);
            vTaskStartScheduler();
        },
        200 * kTicksPerMs);
    ASSERT_TRUE(r.completed);
    const WaitCase& c = GetParam();
    EXPECT_EQ(r.notes.values(kReturned), std::vector<std::int64_t>{c.returnTick});
    EXPECT_EQ(r.notes.values(kResult), std::vector<std::int64_t>{c.result});
    EXPECT_EQ(r.notes.values(kBitsAfter), std::vector<std::int64_t>{c.bitsAfter});
    // Measured from the scheduler's start, as creating the group and the tasks takes virtual time
    // too. A wait that ends at tick 7 must return between 7 ms and 7.01 ms.
    const Ticks returned = r.notes.firstTime(kReturned) - r.notes.firstTime(rtos_test::kSchedulerStarted);
    EXPECT_GE(returned, c.returnTick * kTicksPerMs);
    EXPECT_LT(returned, c.returnTick * kTicksPerMs + 10 * kTicksPerUs);
    // The kernel's complaints go to the output, as the null handle test shows, so an empty output
    // means that it had none.
    EXPECT_EQ(r.output, "");
}

// In ClearsOnlyTheBitsItWaitedFor the group starts at 0x10 and gains 0x01 at tick 7: the wait
// returns 0x11 and clears only 0x01, which leaves 0x10. WaitForAllNeedsEveryBit sleeps through
// 0x02 at tick 5 and returns 0x06 once 0x04 joins at tick 8. The case that times out at tick 20
// asks for clearing but keeps its 0x02, since only a wait that is satisfied clears.
// ZeroTimeoutOnlyPolls returns at tick 0, ahead of the set at tick 3.
INSTANTIATE_TEST_SUITE_P(
    EventGroup, Waits,
    ::testing::Values(
        WaitCase{"TimesOutWithNoBitSet", 0, {}, 0x01, false, false, 50, 50, 0, 0},
        WaitCase{"ReturnsAtOnceWhenABitIsAlreadySet", 0x01, {}, 0xFF, false, false, 50, 0, 0x01, 0x01},
        WaitCase{
            "ReturnsEarlyWhenAnotherTaskSetsABit", 0, {{7, 0x01}}, 0xFF, false, false, 100, 7, 0x01, 0x01},
        WaitCase{"ClearsOnlyTheBitsItWaitedFor", 0x10, {{7, 0x01}}, 0x01, true, false, 100, 7, 0x11, 0x10},
        WaitCase{"ClearsAtOnceWhenAlreadySet", 0x03, {}, 0x01, true, false, 100, 0, 0x03, 0x02},
        WaitCase{"WaitForAllNeedsEveryBit", 0, {{5, 0x02}, {8, 0x04}}, 0x06, false, true, 100, 8, 0x06, 0x06},
        WaitCase{"WaitForAllTimesOutWithSomeBitsAndLeavesThem",
                 0,
                 {{5, 0x02}},
                 0x06,
                 true,
                 true,
                 20,
                 20,
                 0x02,
                 0x02},
        WaitCase{"ZeroTimeoutOnlyPolls", 0, {{3, 0x01}}, 0x01, false, false, 0, 0, 0, 0},
        WaitCase{
            "WaitsWithoutTimeOutUntilSet", 0, {{30, 0x80}}, 0xFF, true, false, portMAX_DELAY, 30, 0x80, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// No task or scheduler is needed, as none of these calls blocks. Setting returns the value with
// the new bits in it, 0x05, and clearing 0x01 then leaves 0x04.
TEST(EventGroup, SetAndClearReportTheBits) {
    auto r = bootKernel(
        [] {
            EventGroupHandle_t g = xEventGroupCreate();
            note(kSetResult, xEventGroupSetBits(g, 0x05));
            note(kClearResult, xEventGroupClearBits(g, 0x01));
            note(kGet, xEventGroupGetBits(g));
        },
        kTicksPerMs);
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.values(kSetResult), std::vector<std::int64_t>{0x05});
    EXPECT_EQ(r.notes.values(kClearResult), std::vector<std::int64_t>{0x05});  // before the clear
    EXPECT_EQ(r.notes.values(kGet), std::vector<std::int64_t>{0x04});
}

// Both calls must give 0, and the second note also shows that the firmware went on after the first
// report. The output has to name the kernel source that made the complaint.
TEST(EventGroup, NullHandleIsReportedNotFollowed) {
    auto r = bootKernel(
        [] {
            note(kSetResult, xEventGroupSetBits(nullptr, 0x01));
            note(kGet, xEventGroupGetBits(nullptr));
        },
        kTicksPerMs);
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.values(kSetResult), std::vector<std::int64_t>{0});
    EXPECT_EQ(r.notes.values(kGet), std::vector<std::int64_t>{0});
    EXPECT_NE(r.output.find("event_groups.cpp"), std::string::npos);
}

}  // namespace
