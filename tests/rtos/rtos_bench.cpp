// Speed of the kernel on the virtual board:
//   kernel.sim_speed_ratio  virtual seconds per host second for the firmware's task periods doing no work
//   kernel.switch_ns        host nanoseconds per context switch (yield, PendSV, switch of host contexts)
#include <benchmark/benchmark.h>

#include "FreeRTOS.h"
#include "kernel_boot.h"
#include "task.h"

using vmcu::kTicksPerMs;
using vmcu::kTicksPerSecond;

namespace {

// The period is a template argument, so each one gives a separate task function and needs no task
// parameter. The tasks do nothing between wake-ups, so the host time goes into the kernel and the
// board.
template <TickType_t Period>
void fixedRate(void*) {
    TickType_t reference = xTaskGetTickCount();
    for (;;) vTaskDelayUntil(&reference, Period);
}

template <TickType_t Pause>
void pausing(void*) {
    for (;;) vTaskDelay(Pause);
}

void firmwareTaskSet() {
    // Waking at each tick, this task alone makes about 20000 wake-ups in 20 virtual seconds; the
    // other five together add about 5400.
    xTaskCreate(fixedRate<1>, "gfx", 256, nullptr, 4, nullptr);
    xTaskCreate(fixedRate<10>, "keyboard", 256, nullptr, 2, nullptr);
    xTaskCreate(fixedRate<10>, "uart", 256, nullptr, 6, nullptr);
    xTaskCreate(pausing<20>, "display", 256, nullptr, 5, nullptr);
    xTaskCreate(pausing<100>, "led", 128, nullptr, 3, nullptr);
    xTaskCreate(pausing<100>, "rf", 256, nullptr, 7, nullptr);
    vTaskStartScheduler();
}

void BM_SimSpeed(benchmark::State& state) {
    constexpr double kVirtualSeconds = 20.0;
    double host = 0, simulated = 0;
    for (auto _ : state) {
        auto r = rtos_test::bootKernel(firmwareTaskSet,
                                       static_cast<vmcu::Ticks>(kVirtualSeconds * kTicksPerSecond));
        // The ratio credits the full 20 virtual seconds, so a run that stopped sooner would
        // falsify it.
        if (!r.completed || r.stop != vmcu::StopReason::TimeLimit) {
            state.SkipWithError("the run did not reach its time limit");
            return;
        }
        state.SetIterationTime(r.hostSeconds);
        host += r.hostSeconds;
        simulated += kVirtualSeconds;
    }
    state.counters["kernel.sim_speed_ratio"] = simulated / host;
}
BENCHMARK(BM_SimSpeed)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int kYieldsPerTask = 200000;
volatile int g_yields = 0;

void yielder(void*) {
    for (;;) {
        // Both tasks count into g_yields, so the run halts after 400000 yields in total, whichever
        // task makes the last.
        if (++g_yields >= 2 * kYieldsPerTask) vmcu::mcu().stop(vmcu::StopReason::Halted);
        // Both tasks have priority 1, so a yield hands over to the other; with unequal priorities
        // the higher one would keep running.
        taskYIELD();
    }
}

void BM_ContextSwitch(benchmark::State& state) {
    double host = 0, switches = 0;
    for (auto _ : state) {
        auto r = rtos_test::bootKernel(
            [] {
                xTaskCreate(yielder, "ping", 256, nullptr, 1, nullptr);
                xTaskCreate(yielder, "pong", 256, nullptr, 1, nullptr);
                vTaskStartScheduler();
            },
            10 * kTicksPerSecond);
        // The limit of 10 virtual seconds is a backstop: a run that reaches it made fewer yields
        // than the 400000 credited below.
        if (!r.completed || r.stop != vmcu::StopReason::Halted) {
            state.SkipWithError("the run did not finish its switches");
            return;
        }
        state.SetIterationTime(r.hostSeconds);
        host += r.hostSeconds;
        switches += 2 * kYieldsPerTask;
    }
    // For example, 0.08 host seconds for 400000 switches give 200 ns.
    state.counters["kernel.switch_ns"] = host * 1e9 / switches;
}
BENCHMARK(BM_ContextSwitch)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
