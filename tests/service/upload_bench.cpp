// Figures of a firmware upload of a 512 KiB image into area 2: in virtual time by a host that answers at once
// (the wire alone needs about 47 s), and by the service tool on a paced board, from its first handshake to
// the last packet's answer (its virtual seconds are wall seconds times the pace, so the host's own delays
// count in them).
#include <benchmark/benchmark.h>

#include <string>

#include "pty_board.h"
#include "service_board.h"

namespace service_test {
namespace {

namespace upload = t60svc::upload;

constexpr std::size_t kImageSize = 512 * 1024;
// The wall time asked for is at 20 times the wall clock; the virtual seconds are taken at a slower pace,
// where the host's own delays in answering count for less virtual time.
constexpr double kFastSpeed = 20;
constexpr double kSlowSpeed = 4;

// Wall seconds of one upload by the tool at `speed`, as the tool reports them; negative when it failed.
double uploadSeconds(double speed, std::string& error) {
    vboard::TempDir dir;
    const Bytes image = pattern(kImageSize, 21);
    vboard::writeFile(dir.path("image.bin"), std::string(image.begin(), image.end()));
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
    state.counters["upload.tool_virtual_s_per_512KiB_at_speed4"] = slow * kSlowSpeed;
    state.counters["upload.wall_s_at_speed20"] = fast;
}

// The same upload in virtual time alone, by a host that sends each packet a fixed time after the one before:
// `normal` after a packet, `afterErase` after one that starts a sector (it erases the sector first). Both are
// whole multiples of the UART task's 10 ms period, so that every packet meets the task in the same phase.
// Virtual seconds from the first packet to the restart when every packet was stored; negative otherwise.
double idealHostSeconds(double normal, double afterErase) {
    const std::size_t packets = kImageSize / upload::kPacketSize;
    const Bytes image = pattern(kImageSize, 22);
    ServiceBoard board;
    double t = kQuietAfterStart;
    board.send(t, upload::request(upload::kHandshake1, upload::kArea2, 0, 0, {}));
    board.send(t + 0.2, upload::request(upload::kHandshake2, upload::kArea2, 0, 0, {}));
    const double first = t + 0.5;
    t = first;
    for (std::size_t n = 1; n <= packets; n++) {
        board.send(t, upload::request(upload::kStore, upload::kArea2, static_cast<std::uint16_t>(n),
                                      static_cast<std::uint16_t>(packets),
                                      slice(image, (n - 1) * upload::kPacketSize, upload::kPacketSize)));
        t += (n - 1) % 4 == 0 ? afterErase : normal;
    }
    const BoardRun r = board.run(t + 1.0);
    if (slice(r.nor, upload::kArea2Offset, kImageSize) != image) return -1;
    const auto at = r.boardLog.find("software reset");
    if (at == std::string::npos) return -1;
    return std::stod(r.boardLog.substr(r.boardLog.rfind('\n', at) + 1)) - first;
}

void BM_UploadIdealHost512KiB(benchmark::State& state) {
    constexpr double kStep = 0.01, kFrom = 0.12, kMost = 0.30;
    double seconds = -1, normal = kFrom, afterErase = kMost;
    auto stores = [&](double n, double e) {
        const double s = idealHostSeconds(n, e);
        if (s >= 0) seconds = s;
        return s >= 0;
    };
    for (auto _ : state) {
        // The shortest spacing, in 10 ms steps: first after an ordinary packet, then after an erasing one.
        while (normal < kMost && !stores(normal, kMost)) normal += kStep;
        afterErase = normal;
        while (afterErase < kMost && !stores(normal, afterErase)) afterErase += kStep;
        if (seconds < 0) state.SkipWithError("no spacing stores every packet");
    }
    state.counters["upload.virtual_s_per_512KiB"] = seconds;
    state.counters["upload.spacing_ms"] = normal * 1000;
    state.counters["upload.spacing_after_erase_ms"] = afterErase * 1000;
}
BENCHMARK(BM_UploadIdealHost512KiB)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ServiceUpload512KiB)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace service_test

BENCHMARK_MAIN();
