// Scheduling on the virtual board: periods, preemption by the tick, time slicing, critical sections, task
// deletion and the scheduler start.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "FreeRTOS.h"
#include "kernel_boot.h"
#include "stm32f4xx.h"
#include "task.h"
#include "vmcu/event.h"
#include "vmcu/exceptions.h"

using rtos_test::bootKernel;
using rtos_test::work;
using vboard::note;
using vboard::spinUntil;
using vmcu::kTicksPerMs;
using vmcu::kTicksPerUs;
using vmcu::Ticks;

namespace {

// Positive values only, because tagsOf drops the rest and so leaves out the note of the scheduler
// start.
enum Tag {
    kWake = 1,
    kProgress,
    kDone,
    kRunner,
    kEnter,
    kInside,
    kAfter,
    kIrqHigh,
    kIrqLow,
    kHighRan,
    kBasepri,
    kTick,
    kTasks,
    kFreeHeap,
    kState,
    kReg,
    kStillRunning,
    kFreeWords
};

// Tasks reach their code at most this long after the tick that readied them.
constexpr Ticks kMaxLatency = 10 * kTicksPerUs;

// Zero point for comparing notes with ticks: tick n falls at this time plus n * kTicksPerMs. It
// relies on the boot having reached the scheduler start.
Ticks startOf(const vboard::ForkedBoot& r) {
    return r.notes.firstTime(rtos_test::kSchedulerStarted);
}

// ---- periods ----

struct PeriodCase {
    const char* name;
    bool fixedRate;  // vTaskDelayUntil, else vTaskDelay
    TickType_t period;
    // Used in turn, starting over when shorter than wakeTicks: {3} means 3 ms after each of four
    // wake-ups. It must not be empty, as its size is a divisor.
    std::vector<int> workMs;  // work after each wake-up
    std::vector<std::int64_t> wakeTicks;
    std::vector<std::int64_t> lateTicks;  // wake-ups that came without blocking, because the work overran
};

// Task functions are plain function pointers, so their lambdas cannot capture the test's
// parameter. It reaches the task through this pointer, which has to be set before the boot.
const PeriodCase* g_period = nullptr;

class Periods : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(Periods, WakeAtTheirTicksWithConstantLatency) {
    g_period = &GetParam();
    auto r = bootKernel(
        [] {
            xTaskCreate(
                [](void*) {
                    const PeriodCase& c = *g_period;
                    // Read at tick 0, so the first fixed-rate wake-up is due at tick c.period.
                    // vTaskDelayUntil then moves it on by one period per call, whether or not the
                    // call blocked.
                    TickType_t reference = xTaskGetTickCount();
                    for (std::size_t i = 0; i < c.wakeTicks.size(); ++i) {
                        if (c.fixedRate)
                            vTaskDelayUntil(&reference, c.period);
                        else
                            vTaskDelay(c.period);
                        note(kWake, xTaskGetTickCount());
                        work(c.workMs[i % c.workMs.size()] * kTicksPerMs);
                    }
                    vTaskDelete(nullptr);
                },
                "periodic", 256, nullptr, 2, nullptr);
            vTaskStartScheduler();
        },
        200 * kTicksPerMs);
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.values(kWake), GetParam().wakeTicks);
    // Each wake-up comes the same short time after its tick: tick n is n ms after the scheduler start.
    const auto wakes = r.notes.with(kWake);
    ASSERT_FALSE(wakes.empty());
    // The first wake-up supplies the latency that the others must match exactly. For a first wake
    // at tick 10 it is the time since the scheduler start less 10 ms.
    const Ticks latency = wakes[0].time - startOf(r) - static_cast<Ticks>(wakes[0].value) * kTicksPerMs;
    EXPECT_LT(latency, kMaxLatency);
    const auto& late = GetParam().lateTicks;
    for (const auto& w : wakes) {
        // A late wake-up follows the end of the preceding work instead of a tick, so its offset
        // from the tick says nothing about the latency.
        if (std::find(late.begin(), late.end(), w.value) != late.end()) continue;
        EXPECT_EQ(w.time - startOf(r), static_cast<Ticks>(w.value) * kTicksPerMs + latency)
            << "tick " << w.value;
    }
}

// In the overrun case the task wakes at 10 and works until 35. Ticks 20 and 30 have passed, so the
// next two calls return at once, at 35 and, after 1 ms of work, at 36; the call for 40 blocks
// again. vTaskDelay counts from the call instead, so 3 ms of work and a delay of 20 give 20, 43,
// 66, 89.
INSTANTIATE_TEST_SUITE_P(
    Kernel, Periods,
    ::testing::Values(
        PeriodCase{"DelayUntilKeepsItsRate", true, 10, {1, 9, 4, 7, 2}, {10, 20, 30, 40, 50}, {}},
        PeriodCase{
            "DelayUntilCatchesUpAfterOverrun", true, 10, {25, 1, 1, 1}, {10, 35, 36, 40, 50}, {35, 36}},
        PeriodCase{"DelayDriftsByItsWork", false, 20, {3}, {20, 43, 66, 89}, {}},
        PeriodCase{"DelayOfOneTickWaitsForTheNextTick", false, 1, {0}, {1, 2, 3}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- preemption and time slicing ----

volatile int g_progress = 0;

// The high task notes how far the low one has come when tick 2 wakes it. At 10 us a step that is
// about step 200, and the bounds leave room for overhead. A switch that waited for the low task to
// finish would note 500.
TEST(Kernel, TickWakesHigherPriorityTaskInTheMiddleOfALowerOnesComputation) {
    auto r = bootKernel(
        [] {
            xTaskCreate(
                [](void*) {
                    for (int i = 1; i <= 500; ++i) {
                        g_progress = i;
                        work(10 * kTicksPerUs);
                    }
                    note(kDone, g_progress);
                    vTaskDelete(nullptr);
                },
                "low", 256, nullptr, 1, nullptr);
            xTaskCreate(
                [](void*) {
                    vTaskDelay(2);
                    note(kHighRan, g_progress);
                    vTaskDelete(nullptr);
                },
                "high", 256, nullptr, 3, nullptr);
            vTaskStartScheduler();
        },
        20 * kTicksPerMs);
    ASSERT_TRUE(r.completed);
    ASSERT_EQ(r.notes.with(kHighRan).size(), 1u);
    const auto high = r.notes.with(kHighRan)[0];
    EXPECT_GT(high.value, 150);  // about 2 ms of the 5 ms computation were done
    EXPECT_LT(high.value, 250);
    EXPECT_LT(high.time - startOf(r) - 2 * kTicksPerMs, kMaxLatency);
    EXPECT_EQ(r.notes.values(kDone), std::vector<std::int64_t>{500});
    EXPECT_GT(r.notes.firstTime(kDone), high.time);
}

volatile int g_lastRunner = 0;

TEST(Kernel, EqualPrioritiesShareTheProcessorTickByTick) {
    auto r = bootKernel(
        [] {
            auto body = [](void* id) {
                const int me = static_cast<int>(reinterpret_cast<std::intptr_t>(id));
                for (;;) {
                    if (g_lastRunner != me) {
                        g_lastRunner = me;
                        // Packs runner and tick into one value: task 2 taking over at tick 3 gives
                        // 2003, taken apart below with / 1000 and % 1000. This works while the
                        // tick count stays under 1000.
                        note(kRunner, me * 1000 + static_cast<int>(xTaskGetTickCount()));
                    }
                    work(kTicksPerUs);
                }
            };
            xTaskCreate(body, "a", 256, reinterpret_cast<void*>(1), 1, nullptr);
            xTaskCreate(body, "b", 256, reinterpret_cast<void*>(2), 1, nullptr);
            vTaskStartScheduler();
        },
        5 * kTicksPerMs + 500 * kTicksPerUs);
    ASSERT_TRUE(r.completed);
    const auto runs = r.notes.values(kRunner);
    // The run ends half a tick after tick 5, so runs start at ticks 0 to 5: six of them, the i-th
    // at tick i.
    ASSERT_EQ(runs.size(), 6u);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i] % 1000, static_cast<std::int64_t>(i)) << "one switch per tick";
        if (i > 0) {
            EXPECT_NE(runs[i] / 1000, runs[i - 1] / 1000) << "the two tasks alternate";
        }
    }
}

TEST(Kernel, RunsAreDeterministic) {
    auto firmware = [] {
        auto busy = [](void* id) {
            for (;;) {
                note(kRunner, reinterpret_cast<std::intptr_t>(id));
                // 137 us does not divide the 1 ms tick evenly, so the ticks cut into the busy
                // loops at changing points.
                work(137 * kTicksPerUs);
            }
        };
        xTaskCreate(busy, "a", 256, reinterpret_cast<void*>(1), 1, nullptr);
        xTaskCreate(busy, "b", 256, reinterpret_cast<void*>(2), 1, nullptr);
        xTaskCreate(
            [](void*) {
                TickType_t reference = xTaskGetTickCount();
                for (;;) {
                    vTaskDelayUntil(&reference, 3);
                    note(kWake, xTaskGetTickCount());
                    work(400 * kTicksPerUs);
                }
            },
            "periodic", 256, nullptr, 2, nullptr);
        vTaskStartScheduler();
    };
    auto first = bootKernel(firmware, 30 * kTicksPerMs);
    auto second = bootKernel(firmware, 30 * kTicksPerMs);
    ASSERT_TRUE(first.completed && second.completed);
    // Has to end the test on a mismatch, since the loop below indexes both recordings with one
    // count.
    ASSERT_EQ(first.notes.size(), second.notes.size());
    EXPECT_GT(first.notes.size(), 200u);
    for (std::size_t i = 0; i < first.notes.size(); ++i) {
        EXPECT_EQ(first.notes[i].tag, second.notes[i].tag);
        EXPECT_EQ(first.notes[i].value, second.notes[i].value);
        ASSERT_EQ(first.notes[i].time, second.notes[i].time) << "note " << i;
    }
}

// ---- critical sections ----

extern "C" void TIM1_UP_TIM10_IRQHandler(void) {
    note(kIrqHigh, static_cast<std::int64_t>(xTaskGetTickCount()));
}
extern "C" void TIM2_IRQHandler(void) {
    note(kIrqLow, static_cast<std::int64_t>(xTaskGetTickCount()));
}

// Raises an interrupt at a given virtual time, as a peripheral would.
void raiseAt(IRQn_Type irq, Ticks when) {
    // Static, because an event has to exist until its time comes, after this function has
    // returned. Holding pointers keeps the events' addresses fixed while the vector grows.
    static std::vector<std::unique_ptr<vmcu::Event>> raisers;
    // setPending takes an exception number, and the device interrupts start at kFirstIrq in that
    // numbering.
    raisers.push_back(
        std::make_unique<vmcu::Event>([irq] { vmcu::exceptions().setPending(vmcu::kFirstIrq + irq); }));
    raisers.back()->scheduleAt(when);
}

// Keeps the order in which the notes were made, so a caller can compare a whole sequence of
// happenings at once.
std::vector<int> tagsOf(const vboard::ForkedBoot& r) {
    std::vector<int> tags;
    for (const auto& n : r.notes)
        if (n.tag > 0) tags.push_back(n.tag);
    return tags;
}

// Counted from start, the section lasts from 1.5 to 2.6 ms. Tick 2 falls due in it at about 2 ms,
// the priority-2 interrupt at 2.2 ms and the priority-6 one at 2.3 ms. At the exit the pending
// ones go by priority: the priority-6 handler, then the tick, which readies the high task, then
// the switch. The low task makes its last note once the high one is gone.
TEST(Kernel, CriticalSectionDefersTickAndSwitchButNotAnInterruptAboveTheCeiling) {
    static Ticks start;
    auto r = bootKernel(
        [] {
            NVIC_SetPriority(TIM1_UP_TIM10_IRQn, 2);  // above the ceiling of 5: never masked by the kernel
            NVIC_EnableIRQ(TIM1_UP_TIM10_IRQn);
            NVIC_SetPriority(TIM2_IRQn, 6);  // below the ceiling: masked by critical sections
            NVIC_EnableIRQ(TIM2_IRQn);
            start = vmcu::now();
            raiseAt(TIM1_UP_TIM10_IRQn, start + 2200 * kTicksPerUs);
            raiseAt(TIM2_IRQn, start + 2300 * kTicksPerUs);
            xTaskCreate(
                [](void*) {
                    spinUntil(start + 1500 * kTicksPerUs);
                    taskENTER_CRITICAL();
                    note(kEnter, xTaskGetTickCount());
                    spinUntil(start + 2600 * kTicksPerUs);
                    // Still reads 1 although tick 2 is overdue, because the interrupt that counts
                    // it is masked.
                    note(kInside, xTaskGetTickCount());
                    taskEXIT_CRITICAL();
                    note(kAfter, xTaskGetTickCount());
                    vTaskDelete(nullptr);
                },
                "low", 256, nullptr, 1, nullptr);
            xTaskCreate(
                [](void*) {
                    vTaskDelay(2);
                    note(kHighRan, xTaskGetTickCount());
                    vTaskDelete(nullptr);
                },
                "high", 256, nullptr, 3, nullptr);
            vTaskStartScheduler();
        },
        10 * kTicksPerMs);
    ASSERT_TRUE(r.completed);
    // The priority-2 interrupt runs inside the critical section; the tick, the priority-6 interrupt and the
    // switch to the woken task all wait for its end.
    EXPECT_EQ(tagsOf(r), (std::vector<int>{kEnter, kIrqHigh, kInside, kIrqLow, kHighRan, kAfter}));
    EXPECT_EQ(r.notes.values(kEnter), std::vector<std::int64_t>{1});
    EXPECT_EQ(r.notes.values(kInside), std::vector<std::int64_t>{1});
    EXPECT_EQ(r.notes.values(kHighRan), std::vector<std::int64_t>{2});
    // A masked interrupt would have come about 400 us later, at the end of the section.
    EXPECT_LT(r.notes.firstTime(kIrqHigh) - (start + 2200 * kTicksPerUs), kTicksPerUs);
    EXPECT_GE(r.notes.firstTime(kIrqLow), r.notes.firstTime(kInside));
    EXPECT_LT(r.notes.firstTime(kHighRan) - r.notes.firstTime(kInside), kMaxLatency);
}

// BASEPRI shows the mask and the tick count its effect. The inner exit lowers the nesting from 2
// to 1, so the mask stays and the overdue tick is not counted yet (0). The outer exit clears the
// mask, and the pending tick is taken before the next reading (1).
TEST(Kernel, NestedCriticalSectionsUnmaskOnlyAtTheOutermostExit) {
    static Ticks start;
    auto r = bootKernel(
        [] {
            start = vmcu::now();
            xTaskCreate(
                [](void*) {
                    spinUntil(start + 500 * kTicksPerUs);
                    taskENTER_CRITICAL();
                    taskENTER_CRITICAL();
                    spinUntil(start + 1500 * kTicksPerUs);  // tick 1 falls due in here
                    taskEXIT_CRITICAL();
                    note(kTick, xTaskGetTickCount());
                    note(kBasepri, __get_BASEPRI());
                    spinUntil(start + 1700 * kTicksPerUs);
                    taskEXIT_CRITICAL();
                    note(kTick, xTaskGetTickCount());
                    note(kBasepri, __get_BASEPRI());
                    vTaskDelete(nullptr);
                },
                "nested", 256, nullptr, 1, nullptr);
            vTaskStartScheduler();
        },
        5 * kTicksPerMs);
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.values(kTick), (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(r.notes.values(kBasepri), (std::vector<std::int64_t>{configMAX_SYSCALL_INTERRUPT_PRIORITY, 0}));
}

// ---- deletion ----

TEST(Kernel, DeletedTasksNeverRunAgainAndGiveTheirMemoryBack) {
    static TaskHandle_t sleeper;
    auto r = bootKernel(
        [] {
            // At priority 2 this task deletes itself before the observer's first reading, yet it
            // still counts there, as its memory waits for the idle task.
            xTaskCreate(
                [](void*) {
                    note(kHighRan);
                    vTaskDelete(nullptr);
                    note(kStillRunning);
                },
                "self", 256, nullptr, 2, nullptr);
            xTaskCreate(
                [](void*) {
                    // Ends within the 1500 ms run, so a sleeper that survived its deletion would
                    // wake and leave a note.
                    vTaskDelay(1000);
                    note(kStillRunning);
                },
                "sleeper", 100, nullptr, 1, &sleeper);
            xTaskCreate(
                [](void*) {
                    // The self-deleted task is freed once the idle task runs.
                    note(kTasks, uxTaskGetNumberOfTasks());
                    note(kFreeHeap, static_cast<std::int64_t>(xPortGetFreeHeapSize()));
                    // Blocks the observer while the sleeper is blocked too, which lets the idle
                    // task run and free the deleted task.
                    vTaskDelay(5);
                    note(kTasks, uxTaskGetNumberOfTasks());
                    note(kFreeHeap, static_cast<std::int64_t>(xPortGetFreeHeapSize()));
                    // Another task is freed at once.
                    vTaskDelete(sleeper);
                    note(kTasks, uxTaskGetNumberOfTasks());
                    note(kFreeHeap, static_cast<std::int64_t>(xPortGetFreeHeapSize()));
                    // Outlasts the run, so the observer does not return from its function.
                    vTaskDelay(2000);
                },
                "observer", 256, nullptr, 1, nullptr);
            vTaskStartScheduler();
        },
        1500 * kTicksPerMs);
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.with(kHighRan).size(), 1u);
    EXPECT_TRUE(r.notes.with(kStillRunning).empty());
    // Three tasks, idle and timer service; chip sizes: control block 72 bytes, 8-byte block headers.
    EXPECT_EQ(r.notes.values(kTasks), (std::vector<std::int64_t>{5, 4, 3}));
    const auto free = r.notes.values(kFreeHeap);
    ASSERT_EQ(free.size(), 3u);
    // A deletion gives back the stack and the control block with their headers: 1032 + 80 = 1112
    // bytes here, 408 + 80 = 488 for the 100-word sleeper.
    EXPECT_EQ(free[1] - free[0], (256 * 4 + 8) + (72 + 8));
    EXPECT_EQ(free[2] - free[1], (100 * 4 + 8) + (72 + 8));
}

// Uses about `bytes` of the calling task's stack.
__attribute__((noinline)) void useStack(std::size_t bytes) {
    // Volatile keeps the writes, which nothing reads, from being optimised away.
    volatile char buffer[16384];
    for (std::size_t i = 0; i < bytes && i < sizeof buffer; i += 64) buffer[i] = 1;
}

// The mark is the smallest number of stack words that was ever free, so it falls with useStack and
// does not recover when that returns.
TEST(Kernel, StackHighWaterMarkFallsWithTheDeepestUse) {
    static TaskHandle_t deep;
    auto r = bootKernel(
        [] {
            xTaskCreate(
                [](void*) {
                    note(kFreeWords, uxTaskGetStackHighWaterMark(nullptr));
                    useStack(8192);
                    note(kFreeWords, uxTaskGetStackHighWaterMark(nullptr));
                    vTaskDelay(1);
                    note(kFreeWords, uxTaskGetStackHighWaterMark(deep));  // the deepest use stays
                    vTaskDelay(1000);
                },
                "deep", 256, nullptr, 1, &deep);
            vTaskStartScheduler();
        },
        20 * kTicksPerMs);
    ASSERT_TRUE(r.completed);
    const auto free = r.notes.values(kFreeWords);
    ASSERT_EQ(free.size(), 3u);
    EXPECT_GT(free[0], 0);
    // 8192 bytes are 2048 four-byte words. That is more than the 256 words asked for at creation,
    // so the mark refers to a larger stack than the one requested.
    EXPECT_GE(free[0] - free[1], 8192 / 4);
    EXPECT_EQ(free[2], free[1]);
}

TEST(Kernel, ATaskFunctionThatReturnsIsReportedAndRemoved) {
    auto r = bootKernel(
        [] {
            xTaskCreate([](void*) { note(kDone); }, "returns", 256, nullptr, 2, nullptr);
            xTaskCreate(
                [](void*) {
                    for (;;) {
                        vTaskDelay(10);
                        note(kTasks, uxTaskGetNumberOfTasks());
                    }
                },
                "other", 256, nullptr, 1, nullptr);
            vTaskStartScheduler();
        },
        25 * kTicksPerMs);
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.with(kDone).size(), 1u);
    // Readings at ticks 10 and 20 fit into 25 ms. Both count the other task, idle and timer
    // service, so the returned task is gone by then.
    EXPECT_EQ(r.notes.values(kTasks), (std::vector<std::int64_t>{3, 3}));
    EXPECT_NE(r.output.find("Error:"), std::string::npos);
}

// ---- scheduler start ----

TEST(Kernel, SchedulerStartSetsUpTheTickAndTheKernelPriorities) {
    auto r = bootKernel(
        [] {
            note(kState, xTaskGetSchedulerState());
            xTaskCreate(
                [](void*) {
                    note(kState, xTaskGetSchedulerState());
                    note(kReg, SysTick->LOAD);
                    note(kReg, SysTick->CTRL & 7u);
                    // The upper half of this register holds the PendSV priority in its low byte
                    // and the SysTick priority in its high byte. 0xF0 in both is the lowest of 16
                    // levels, so neither preempts another interrupt.
                    note(kReg, (SCB->SHPR[2] >> 16) & 0xFFFFu);
                    note(kTasks, uxTaskGetNumberOfTasks());
                    note(kBasepri, __get_BASEPRI());
                    vTaskDelay(100);
                },
                "probe", 256, nullptr, 1, nullptr);
            vTaskStartScheduler();
        },
        5 * kTicksPerMs);
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.values(kState),
              (std::vector<std::int64_t>{taskSCHEDULER_NOT_STARTED, taskSCHEDULER_RUNNING}));
    EXPECT_EQ(r.notes.values(rtos_test::kSchedulerStarted),
              std::vector<std::int64_t>{0});  // hook ran once, at tick 0
    // SysTick counts LOAD + 1 cycles per period, so 99999 gives 100000 cycles per 1 ms tick, a 100
    // MHz clock. The 7 means counter on, interrupt on and processor clock selected.
    EXPECT_EQ(r.notes.values(kReg), (std::vector<std::int64_t>{99999, 7, 0xF0F0}));
    EXPECT_EQ(r.notes.values(kTasks), std::vector<std::int64_t>{3});  // probe, idle, timer service
    // A task has to start with the mask open, or the tick could not preempt it.
    EXPECT_EQ(r.notes.values(kBasepri), std::vector<std::int64_t>{0});
}

TEST(Kernel, FailedAssertionPrintsFileAndLineAndContinues) {
    auto r = bootKernel(
        [] {
            xTaskCreate(
                [](void*) {
                    // The null reference time trips the kernel's assertion; the note after it
                    // shows that the call came back.
                    vTaskDelayUntil(nullptr, 10);
                    note(kStillRunning);
                    vTaskDelay(100);
                },
                "asserts", 256, nullptr, 1, nullptr);
            vTaskStartScheduler();
        },
        5 * kTicksPerMs);
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.with(kStillRunning).size(), 1u);
    // regex_match covers the whole output and the dot does not match line ends, so exactly one
    // report passes. The line number is left open, as it moves with edits to the kernel source.
    EXPECT_TRUE(std::regex_match(r.output, std::regex("Error:.*tasks\\.cpp,[0-9]+\r\n"))) << r.output;
}

}  // namespace
