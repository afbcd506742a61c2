// Speed of the radio demonstration on the virtual board:
//   rfprobe.speed_ratio  virtual seconds per host second (processor time) while it listens: the program run
//                        as a user runs it, polling the tick counter in 10 ms waits and the chip's status
//                        over the bit-banged bus between them
#include <benchmark/benchmark.h>

#include <string>

#include "vboard/program.h"

namespace {

constexpr double kVirtualSeconds = 30.0;

// Runs the program to its time limit; the processor time it (and its boots) used, or a negative value when it
// failed or stopped early (the board log then says why).
double runListening() {
    vboard::RunSetup setup;
    setup.args = {"--until", std::to_string(kVirtualSeconds)};
    const vboard::FirmwareRun run = vboard::runFirmware(RFPROBE_PATH, setup);
    return run.exitCode == 0 && run.timeOf("stop:") < 0 ? run.cpuSeconds : -1;
}

void BM_RfProbeListening(benchmark::State& state) {
    double host = 0, simulated = 0;
    for (auto _ : state) {
        const double seconds = runListening();
        if (seconds < 0) {
            state.SkipWithError("the run did not reach its time limit");
            return;
        }
        state.SetIterationTime(seconds);
        host += seconds;
        simulated += kVirtualSeconds;
    }
    state.counters["rfprobe.speed_ratio"] = simulated / host;
}
BENCHMARK(BM_RfProbeListening)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
