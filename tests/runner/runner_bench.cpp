// How fast whole runs of the remote go on the virtual board, as a tester starts them: the tour
// (scenarios/tour.txt, 25 virtual seconds) and the charger run (switched on with the charger connected and
// left alone for 600 virtual seconds: start-up, screens rebuilt while charging, automatic power-off with the
// charger keeping the unit powered). Each figure is virtual seconds per second of host processor time, the
// program's and its boot processes' together.
#include <benchmark/benchmark.h>

#include <string>

#include "vboard/program.h"

namespace {

// Runs the T60 firmware's program on `scenario` in a scratch directory (the tour's screenshot goes there);
// returns the processor time it took, or a negative number when it failed.
double runScenario(const std::string& scenario) {
    vboard::RunSetup setup;
    setup.scenario = vboard::readFile(scenario);
    const std::string shot = "build/run/screen.png";
    if (const auto at = setup.scenario.find(shot); at != std::string::npos)
        setup.scenario.replace(at, shot.size(), "screen.png");
    setup.inTempDir = true;
    const vboard::FirmwareRun run = vboard::runFirmware(FIRMWARE_PROGRAM, setup);
    return run.exitCode == 0 ? run.cpuSeconds : -1;
}

void measure(benchmark::State& state, const std::string& scenario, double virtualSeconds,
             const char* figure) {
    double cpu = 0;
    for (auto _ : state) {
        const double t = runScenario(scenario);
        if (t < 0) {
            state.SkipWithError(("the run of " + scenario + " failed").c_str());
            return;
        }
        cpu += t;
    }
    state.counters[figure] = cpu > 0 ? virtualSeconds * static_cast<double>(state.iterations()) / cpu : 0;
}

void BM_TourSpeed(benchmark::State& state) {
    measure(state, SCENARIO_DIR "/tour.txt", 25, "virtual_board.tour_speed_ratio");
}
BENCHMARK(BM_TourSpeed)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ChargerRunSpeed(benchmark::State& state) {
    measure(state, CHARGER_RUN, 600, "virtual_board.charger_run_speed_ratio");
}
BENCHMARK(BM_ChargerRunSpeed)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
