// Figures of the graphics library: the time to render and flush one full mode screen into memory, and the
// heap peak of the display's worst case (mode screen plus 72 lamp pictures).
#include <benchmark/benchmark.h>

#include <ctime>

#include "gfx_fixture.h"

namespace {

using gfx_test::MemoryDisplay;

void BM_FullScreenRender(benchmark::State& state) {
    lv_init();
    MemoryDisplay display;
    gfx_test::build_mode_screen(0x3FFFF);
    double host_seconds = 0;
    int64_t renders = 0;
    for (auto _ : state) {
        display.flushes.clear();
        const std::clock_t start = std::clock();
        lv_obj_invalidate(lv_scr_act());
        lv_tick_inc(LV_DISP_DEF_REFR_PERIOD);
        lv_task_handler();
        const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
        if (display.flushes.size() != 1) {
            state.SkipWithError("not one full-screen flush");
            return;
        }
        state.SetIterationTime(seconds);
        host_seconds += seconds;
        renders++;
    }
    state.counters["gfx.full_screen_render_us"] = host_seconds * 1e6 / double(renders);
}
BENCHMARK(BM_FullScreenRender)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_HeapPeak(benchmark::State& state) {
    lv_mem_monitor_t mon{};
    for (auto _ : state) {
        lv_init();
        MemoryDisplay display;
        gfx_test::build_mode_screen(0x3FFFF, 4);
        lv_mem_monitor(&mon);
    }
    state.counters["gfx.heap_peak_bytes"] = mon.max_used;
    state.counters["gfx.heap_size_bytes"] = mon.total_size;
}
BENCHMARK(BM_HeapPeak)->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
