// How fast the chip image runs on the emulated core, as a tester starts it: the tour (scenarios/tour.txt, 25
// virtual seconds) and an idle unit (switched on with the charger connected and left alone for 120 virtual
// seconds), as virtual seconds per second of host processor time; the emulated instructions per host second;
// and a full mode screen's redraw in the image's counted cycles, with what the native build charges for its
// flush.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "lcd_timing.h"
#include "vboard/program.h"

namespace {

struct ImageRun {
    bool ok = false;
    double cpu = 0;
    double instructions = 0;
    double longestRedraw = 0;
};

// The board log's "core: N instructions" of every boot, and the longest profiled refresh.
ImageRun runImage(const std::string& scenario) {
    vboard::TempDir dir;
    const std::string script = dir.path("scenario.txt");
    vboard::writeFile(script, scenario);
    const auto r = vboard::runProgram(
        T60_APP_PATH, {"--image", T60_APP_ELF, "--script", script, "--nor", dir.path("nor.bin"), "--fram",
                       dir.path("fram.bin"), "--profile", "lv_task_handler"});
    ImageRun run;
    run.cpu = r.cpuSeconds;
    run.ok = r.exitCode == 0;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        unsigned long long n = 0, calls = 0, cycles = 0, longest = 0;
        auto core = line.find("core: ");
        if (core != std::string::npos && std::sscanf(line.c_str() + core, "core: %llu instructions", &n) == 1)
            run.instructions += static_cast<double>(n);
        auto prof = line.find("profile: lv_task_handler: ");
        if (prof != std::string::npos &&
            std::sscanf(line.c_str() + prof,
                        "profile: lv_task_handler: %llu calls, %llu cycles, longest %llu", &calls, &cycles,
                        &longest) == 3)
            run.longestRedraw = std::max(run.longestRedraw, static_cast<double>(longest));
    }
    return run;
}

std::string withoutScreenshots(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.find("screenshot") == std::string::npos) out += line + "\n";
    return out;
}

void BM_ImageTour(benchmark::State& state) {
    const std::string tour = withoutScreenshots(vboard::readFile(T60_SOURCE_DIR "/scenarios/tour.txt"));
    double cpu = 0, instructions = 0, redraw = 0;
    for (auto _ : state) {
        const ImageRun r = runImage(tour);
        if (!r.ok) {
            state.SkipWithError("the tour on the image failed");
            return;
        }
        cpu += r.cpu;
        instructions += r.instructions;
        redraw = r.longestRedraw;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["image.tour_speed_ratio"] = 25 * n / cpu;
    state.counters["image.mips"] = instructions / cpu / 1e6;
    state.counters["image.redraw_cycles_full_screen"] = redraw;
    state.counters["native.flush_cycles_full_screen"] = 320.0 * 240.0 * LCD_PIXEL_WORD_CYCLES;
}
BENCHMARK(BM_ImageTour)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImageIdle(benchmark::State& state) {
    double cpu = 0;
    for (auto _ : state) {
        const ImageRun r = runImage("0 charger on\n0 press POWER\n1 release POWER\n120 stop\n");
        if (!r.ok) {
            state.SkipWithError("the idle run on the image failed");
            return;
        }
        cpu += r.cpu;
    }
    state.counters["image.idle_speed_ratio"] = 120 * static_cast<double>(state.iterations()) / cpu;
}
BENCHMARK(BM_ImageIdle)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
