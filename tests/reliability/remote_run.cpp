/*
 * Runs the firmware through a text scenario and gathers what it sent and logged. The scenario is
 * parsed with the runner's own words, merged with the caller's extra steps in time order, and run
 * with its output going to files in a temporary directory. Those files are read back into the
 * result before the directory goes. serialLine builds scenario lines that feed bytes to the serial
 * port.
 */
#include "remote_run.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "vboard/program.h"
#include "vboard/runner.h"
#include "vboard/scenario.h"

int firmware_main();
extern "C" void SystemInit();

namespace reliability {

// Counts lines, not occurrences: a line holding the text twice counts once.
std::size_t RemoteResult::logged(const std::string& part) const {
    return static_cast<std::size_t>(
        std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != l.npos; }));
}

RemoteResult runRemote(vboard::t60::Board& board, const std::string& scenario, double until,
                       std::vector<vboard::Step> extra) {
    RemoteResult result;
    vboard::Runner runner(board, vboard::Firmware{&SystemInit, &firmware_main});
    auto sc = vboard::Scenario::parse(scenario, "scenario", runner.scenarioWords(), result.error);
    if (!sc) return result;
    for (auto& step : extra) sc->steps.push_back(std::move(step));
    // Steps with equal times keep their order, so an extra step at 5 s runs after the scenario's
    // own steps at 5 s.
    std::stable_sort(sc->steps.begin(), sc->steps.end(),
                     [](const vboard::Step& a, const vboard::Step& b) { return a.at < b.at; });

    vboard::TempDir scratch;  // the run's output files, gone with the run
    vboard::Options options;
    options.until = vmcu::seconds(until);
    options.serialLog = scratch.path("serial.bin");
    options.boardLog = scratch.path("board.log");
    options.quiet = true;
    // Empties the stdio buffers before the runner forks; a child would otherwise inherit pending
    // output and could print it again.
    std::fflush(nullptr);
    result.exitCode = runner.run(options, *sc);
    result.serial = vboard::readFile(options.serialLog);
    std::istringstream lines(vboard::readFile(options.boardLog));
    for (std::string line; std::getline(lines, line);) result.log.push_back(line);
    return result;
}

// For example, 2.7 with bytes AA and 01 gives "2.700000 serial AA 01" and a newline.
std::string serialLine(double at, const std::vector<std::uint8_t>& bytes) {
    char head[32];
    std::snprintf(head, sizeof head, "%.6f serial", at);
    std::string line = head;
    for (std::uint8_t b : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", b);
        line += hex;
    }
    return line + "\n";
}

}  // namespace reliability
