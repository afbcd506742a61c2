// Figures of a firmware upload by the service tool: a 512 KiB image into area 2 of a paced board, from the
// first handshake to the last packet's answer. The virtual seconds are the wall seconds times the pace (an
// upper bound: equal while the board keeps pace and the host answers at once); the wire alone needs about 47.
#include <benchmark/benchmark.h>

#include <string>

#include "pty_board.h"
#include "service_board.h"

namespace service_test {
namespace {

constexpr std::size_t kImageSize = 512 * 1024;
// The wall time asked for is at 20 times the wall clock; the virtual seconds are taken at a slower pace,
// where the host's own delays in answering count for less virtual time.
constexpr double kFastSpeed = 20;
constexpr double kSlowSpeed = 4;

// Wall seconds of one upload by the tool at `speed`, as the tool reports them; negative when it failed.
double uploadSeconds(double speed, std::string& error) {
    testsupport::TempDir dir;
    const Bytes image = pattern(kImageSize, 21);
    testsupport::writeFile(dir.path("image.bin"), std::string(image.begin(), image.end()));
    PtyBoard board(dir, speed);
    if (!board.ready()) {
        error = "the board did not start";
        return -1;
    }
    const auto r =
        runTool({"--port", board.port(), "--json", "upload", dir.path("image.bin"), "--area", "2"});
    // From the first handshake to the last packet's answer.
    const std::string key = "\"seconds\": ";
    const auto at = r.output.find(key);
    if (r.exitCode != 0 || at == std::string::npos) {
        error = r.output;
        return -1;
    }
    return std::stod(r.output.substr(at + key.size()));
}

void BM_ServiceUpload512KiB(benchmark::State& state) {
    double fast = 0, slow = 0;
    std::string error;
    for (auto _ : state) {
        fast = uploadSeconds(kFastSpeed, error);
        if (fast >= 0) slow = uploadSeconds(kSlowSpeed, error);
        if (fast < 0 || slow < 0) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["upload.virtual_s_per_512KiB"] = slow * kSlowSpeed;
    state.counters["upload.wall_s_at_speed20"] = fast;
}
BENCHMARK(BM_ServiceUpload512KiB)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace service_test

BENCHMARK_MAIN();
