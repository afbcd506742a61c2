// Figures of a firmware upload by the service tool: a 512 KiB image into area 2 of a board paced at 20 times
// the wall clock. The virtual seconds are the wall seconds times the pace (an upper bound, equal while the
// board keeps pace); the wire alone needs about 47 of them.
#include <benchmark/benchmark.h>

#include <chrono>

#include "pty_board.h"
#include "service_board.h"

namespace service_test {
namespace {

constexpr double kSpeed = 20;
constexpr std::size_t kImageSize = 512 * 1024;

void BM_ServiceUpload512KiB(benchmark::State& state) {
    double wall = 0;
    for (auto _ : state) {
        testsupport::TempDir dir;
        const Bytes image = pattern(kImageSize, 21);
        testsupport::writeFile(dir.path("image.bin"), std::string(image.begin(), image.end()));
        PtyBoard board(dir, kSpeed);
        if (!board.ready()) {
            state.SkipWithError("the board did not start");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        const auto r = runTool({"--port", board.port(), "upload", dir.path("image.bin"), "--area", "2"});
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (r.exitCode != 0) {
            state.SkipWithError(r.output.c_str());
            break;
        }
    }
    state.counters["upload.virtual_s_per_512KiB"] = wall * kSpeed;
    state.counters["upload.wall_s_at_speed20"] = wall;
}
BENCHMARK(BM_ServiceUpload512KiB)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace service_test

BENCHMARK_MAIN();
