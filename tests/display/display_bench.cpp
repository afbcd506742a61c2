// Figures of the display on the virtual board: the virtual time of one full-screen flush through the software
// bus at 100 MHz (lcd.full_frame_ms), how fast the remote runs while the SOS mode animates
// (board.animation_speed_ratio: virtual seconds per second of host processor time, at least 30), and the
// chip's calibrated cost of rendering one full mode screen (gfx.chip_full_redraw_ms), and the graphics heap's
// peak in its worst case of 72 lamp pictures at once (display.heap_peak_bytes, with the margin to its 16
// KiB).
#include <benchmark/benchmark.h>

#include <vector>

#include "Clock.h"
#include "lcd.h"
#include "vboard/bench.h"
#include "vboard/t60.h"
#include "vmcu/cpu.h"

#include "display_run.h"
#include "lv_port_disp.h"

namespace {

benchmark::State* g_state = nullptr;
double g_frameMs = 0;

int flushFrames() {
    HSI_Init(16, 200, 2, 7);
    LCD_Init();
    static std::vector<uint16_t> frame(320 * 240, 0x1234);
    for (auto _ : *g_state) {
        const vmcu::Ticks start = vmcu::now();
        LCD_Color_Fill(0, 0, 319, 239, frame.data());
        g_frameMs = static_cast<double>(vmcu::now() - start) / vmcu::kTicksPerMs;
    }
    return 0;
}

void BM_LcdFullFrame(benchmark::State& state) {
    g_state = &state;
    vboard::t60::Board board;
    vboard::Bench bench(board);
    board.setKey(vboard::t60::Key::Power, true);
    bench.boot([] { flushFrames(); });
    state.counters["lcd.full_frame_ms"] = g_frameMs;
}
BENCHMARK(BM_LcdFullFrame)->Unit(benchmark::kMillisecond);

void BM_AnimationSpeed(benchmark::State& state) {
    display_test::DisplayRun run;
    run.record = display_test::recordInMode(16);
    run.until = 15;  // start-up and two SOS cycles
    double virtualSeconds = 0, cpu = 0;
    for (auto _ : state) {
        const display_test::DisplayResult r = display_test::runDisplay(run);
        virtualSeconds += run.until;
        cpu += r.cpuSeconds;
    }
    state.counters["board.animation_speed_ratio"] = cpu > 0 ? virtualSeconds / cpu : 0;
    state.counters["gfx.chip_full_redraw_ms"] = RENDER_CYCLES_PER_PIXEL * 320.0 * 240.0 / 100e3;
}
BENCHMARK(BM_AnimationSpeed)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GraphicsHeapWorstCase(benchmark::State& state) {
    unsigned peak = 0, total = 0;
    for (auto _ : state) {
        const display_test::DisplayResult r = display_test::runDisplay(display_test::startScreenRun(true));
        peak = r.heapPeak;
        total = r.heapTotal;
    }
    state.counters["display.heap_peak_bytes"] = peak;
    state.counters["display.heap_margin_bytes"] = static_cast<double>(total) - peak;
}
BENCHMARK(BM_GraphicsHeapWorstCase)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
