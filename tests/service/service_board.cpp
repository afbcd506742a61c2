/*
 * Turns queued inputs and serial bytes into a time-ordered scenario, runs the board program on it
 * and collects the files it leaves. run() also needs a quiet run with the same memories and
 * length, and takes its serial output off the front of the real one to find the replies. Both go
 * through runScenario(), which starts from the nor and fram members and leaves them unchanged, so
 * a result's memories do not carry over to the next run.
 */
#include "service_board.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string_view>
#include <tuple>

namespace service_test {

namespace {

// Fixed notation with six decimals: 2.7 becomes "2.700000".
std::string scenarioTime(double t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", t);
    return buf;
}

std::size_t contentHash(const Bytes& b) {
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

Bytes toBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

}  // namespace

ServiceBoard::ServiceBoard() : nor(kNorSize, 0xFF), fram(kFramSize, 0xFF) {}

// `name` keeps the files of the "run" and "quiet" runs apart in the one directory. The program
// updates the image files in place, so they are read back only after it has ended.
BoardRun ServiceBoard::runScenario(const std::string& name, const std::string& scenario, double until) {
    const std::string script = dir_.path(name + ".txt"), serial = dir_.path(name + ".bin"),
                      log = dir_.path(name + ".log"), norImage = dir_.path(name + "_nor.img"),
                      framImage = dir_.path(name + "_fram.img");
    vboard::writeFile(script, scenario);
    vboard::writeFile(norImage, std::string(nor.begin(), nor.end()));
    vboard::writeFile(framImage, std::string(fram.begin(), fram.end()));
    const auto result = vboard::runProgram(
        T60_APP_PATH, {"--script", script, "--until", scenarioTime(until), "--serial-log", serial,
                       "--board-log", log, "--nor", norImage, "--fram", framImage});
    BoardRun r;
    r.exitCode = result.exitCode;
    r.serial = toBytes(vboard::readFile(serial));
    r.boardLog = vboard::readFile(log);
    r.nor = toBytes(vboard::readFile(norImage));
    r.fram = toBytes(vboard::readFile(framImage));
    return r;
}

BoardRun ServiceBoard::run(double until) {
    // Powered by a charger as well, so that the unit comes back after a restart.
    std::vector<std::pair<double, std::string>> lines = {
        {0, "charger on"}, {0, "press POWER"}, {1, "release POWER"}};
    lines.insert(lines.end(), lines_.begin(), lines_.end());
    for (const auto& [at, bytes] : inputs_) {
        // Bytes 5A and 01 give "serial 5A 01". Each step needs four chars: a space, two digits and
        // the terminating null.
        std::string hex = "serial";
        char b[4];
        for (auto x : bytes) {
            std::snprintf(b, sizeof b, " %02X", x);
            hex += b;
        }
        lines.emplace_back(at, hex);
    }
    // Only times are compared, and equal times keep their order: the power-up lines first, then
    // input() lines, then send() bytes.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string scenario;
    for (const auto& [at, line] : lines) scenario += scenarioTime(at) + " " + line + "\n";

    BoardRun r = runScenario("run", scenario, until);
    // The same unit left alone: its start-up output, which comes before any reply. Runs with the same
    // memories and length share it.
    static std::map<std::tuple<double, std::size_t, std::size_t>, Bytes> quietRuns;
    // The cache outlives this object and serves other boards in the process; hashes keep it from
    // holding whole memory images as keys.
    const auto key = std::make_tuple(until, contentHash(nor), contentHash(fram));
    if (!quietRuns.count(key))
        quietRuns[key] = runScenario("quiet", "0 charger on\n0 press POWER\n1 release POWER\n", until).serial;
    const Bytes& quiet = quietRuns[key];
    r.startUp = quiet;
    // With 100 quiet bytes and 140 in this run, the last 40 are the replies; equal outputs give
    // none.
    if (r.serial.size() >= quiet.size() && std::equal(quiet.begin(), quiet.end(), r.serial.begin()))
        r.replies.assign(r.serial.begin() + static_cast<std::ptrdiff_t>(quiet.size()), r.serial.end());
    else
        r.replies = r.serial;  // the start-up output itself changed: the comparison shows it whole
    return r;
}

// The caller must keep from + n within b.size(); nothing is clamped here.
Bytes slice(const Bytes& b, std::size_t from, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                 b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace service_test
