// Figures of a firmware upload by the service tool: a 512 KiB image into area 2 of a board paced at 20 times
// the wall clock, from the first handshake to the last packet's answer. The virtual seconds are the wall
// seconds times the pace (an upper bound, equal while the board keeps pace); the wire alone needs about 47.
#include <benchmark/benchmark.h>

#include <string>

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
        const auto r =
            runTool({"--port", board.port(), "--json", "upload", dir.path("image.bin"), "--area", "2"});
        // The tool's own figure: from its first handshake to the last packet's answer.
        const std::string key = "\"seconds\": ";
        const auto at = r.output.find(key);
        if (r.exitCode != 0 || at == std::string::npos) {
            state.SkipWithError(r.output.c_str());
            break;
        }
        wall = std::stod(r.output.substr(at + key.size()));
    }
    state.counters["upload.virtual_s_per_512KiB"] = wall * kSpeed;
    state.counters["upload.wall_s_at_speed20"] = wall;
}
BENCHMARK(BM_ServiceUpload512KiB)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace service_test

BENCHMARK_MAIN();
