// Single-bit pin writes through the register path: the cost that bounds a bit-banged bus (the LCD's 8080
// bus makes about 1.6 million of them per frame).
#include <benchmark/benchmark.h>

#include "bitband.h"
#include "stm32f4xx.h"
#include "vmcu/mcu.h"
#include "vmcu/periph/pins.h"

namespace {

// A device on the line that does what a real one does per edge: look at the level.
class EdgeCounter final : public vmcu::PinWatcher {
  public:
    void pinChanged(vmcu::Pin, bool level, vmcu::Ticks) override { edges += level ? 1 : 0; }
    std::uint64_t edges = 0;
};

void preparePin() {
    vmcu::mcu().powerUp({});
    RCC->AHB1ENR |= RCC_AHB1ENR_GPIOBEN;
    GPIOB->MODER = (GPIOB->MODER & ~(3u << 16)) | 1u << 16;  // PB8 push-pull output
}

void BM_BitBandPinToggle(benchmark::State& state) {
    preparePin();
    EdgeCounter device;
    vmcu::pins().watch({'B', 8}, device);
    std::uint64_t writes = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1024; i += 2) {
            PBout(8) = 1;  // the firmware's single-pin write
            PBout(8) = 0;
        }
        writes += 1024;
    }
    vmcu::pins().unwatch({'B', 8}, device);
    benchmark::DoNotOptimize(device.edges);
    state.counters["virtual_board.pin_writes_per_s"] =
        benchmark::Counter(static_cast<double>(writes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BitBandPinToggle);

void BM_BsrrPinToggle(benchmark::State& state) {
    preparePin();
    EdgeCounter device;
    vmcu::pins().watch({'B', 8}, device);
    std::uint64_t writes = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1024; i += 2) {
            GPIOB->BSRR = 1u << 8;
            GPIOB->BSRR = 1u << 24;
        }
        writes += 1024;
    }
    vmcu::pins().unwatch({'B', 8}, device);
    benchmark::DoNotOptimize(device.edges);
    state.counters["bsrr_writes_per_s"] =
        benchmark::Counter(static_cast<double>(writes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BsrrPinToggle);

}  // namespace

BENCHMARK_MAIN();
