// Virtual seconds per host second of firmware that waits by polling:
//   virtual_board.spin_speed_ratio         an endless loop with interrupts masked that keeps reloading the
//                                          watchdog and re-driving a pin (the remote's last loop before the
//                                          supply goes), with the kernel tick still running
//   virtual_board.systick_poll_speed_ratio a delay1ms-style wait: SysTick restarted for each millisecond and
//                                          its counter polled until 100 000 cycles have passed
#include <benchmark/benchmark.h>

#include <ctime>

#include "stm32f4xx.h"
#include "vmcu/cpu.h"
#include "vmcu/mcu.h"

namespace {

constexpr double kVirtualSeconds = 20.0;

double processSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Boots `entry` on a fresh MCU at 100 MHz until kVirtualSeconds; returns the host processor seconds it took.
double runFor(int (*entry)()) {
    vmcu::mcu().powerUp({0, 0, vmcu::seconds(kVirtualSeconds)});
    vmcu::setCoreClockHz(100'000'000);
    const double start = processSeconds();
    vmcu::mcu().run(nullptr, entry);
    return processSeconds() - start;
}

void report(benchmark::State& state, int (*entry)(), const char* counter) {
    double host = 0, simulated = 0;
    for (auto _ : state) {
        const double seconds = runFor(entry);
        if (vmcu::mcu().stopReason() != vmcu::StopReason::TimeLimit) {
            state.SkipWithError("the run did not reach its time limit");
            return;
        }
        state.SetIterationTime(seconds);
        host += seconds;
        simulated += kVirtualSeconds;
    }
    state.counters[counter] = simulated / host;
}

int maskedEndlessLoop() {
    SysTick->LOAD = 100'000 - 1;  // the kernel's 1 ms tick keeps pending its interrupt
    SysTick->VAL = 0;
    SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_TICKINT_Msk | SysTick_CTRL_ENABLE_Msk;
    IWDG->KR = 0xCCCC;
    __disable_irq();
    for (;;) {
        IWDG->KR = 0xAAAA;
        RCC->AHB1ENR |= RCC_AHB1ENR_GPIOAEN;
        GPIOA->BSRR = 1u << 15;
        for (unsigned pin : {8u, 15u}) {
            GPIOA->MODER = GPIOA->MODER & ~(3u << (2 * pin));
            GPIOA->PUPDR = GPIOA->PUPDR & ~(3u << (2 * pin));
        }
    }
}

void BM_MaskedEndlessLoop(benchmark::State& state) {
    report(state, maskedEndlessLoop, "virtual_board.spin_speed_ratio");
}
BENCHMARK(BM_MaskedEndlessLoop)->UseManualTime()->Unit(benchmark::kMillisecond);

void delay1ms(std::uint32_t count) {
    SysTick->LOAD = 0xFFFFFF;
    SysTick->VAL = 0;
    SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_ENABLE_Msk;
    for (; count > 0; --count) {
        SysTick->VAL = 0;
        while (0xFFFFFFu - SysTick->VAL < 100'000u) {
        }
    }
    SysTick->CTRL = 0;
}

int systickPolling() {
    for (;;) delay1ms(1000);
}

void BM_SysTickPoll(benchmark::State& state) {
    report(state, systickPolling, "virtual_board.systick_poll_speed_ratio");
}
BENCHMARK(BM_SysTickPoll)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
