/*
 * A run passes through files: runFirmware names a serial log and a board log in a temporary
 * directory, starts the program with the requested scenario and environment, and reads both logs
 * back once it has ended. The board log is split into events for timeOf to search, while the
 * serial bytes stay one string that findInOrder can scan.
 */
#include "firmware_run.h"

#include <cstdlib>
#include <sstream>

#include "run_program.h"

namespace t60_test {

namespace {

std::vector<BoardEvent> parseBoardLog(const std::string& text) {
    std::vector<BoardEvent> events;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        BoardEvent e;
        // A line that does not start with a number is skipped. "3.5 SOS lamp on" gives time 3.5
        // and text "SOS lamp on"; a time alone gives an event with empty text.
        if (!(fields >> e.time)) continue;
        std::getline(fields >> std::ws, e.text);
        events.push_back(e);
    }
    return events;
}

// Environment variables for the programs started while it exists.
class ScopedEnvironment {
  public:
    explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& vars) : vars_(vars) {
        for (const auto& [name, value] : vars_) ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : vars_) ::unsetenv(name.c_str());
    }
    // A copy's destructor would unset the variables while the original still needs them.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    // Held by reference, so the vector must outlive this object.
    const std::vector<std::pair<std::string, std::string>>& vars_;
};

}  // namespace

double FirmwareRun::timeOf(const std::string& prefix) const {
    for (const auto& e : board)
        if (e.text.compare(0, prefix.size(), prefix) == 0) return e.time;
    return -1;
}

FirmwareRun runFirmware(const std::string& program, const RunSetup& setup) {
    testsupport::TempDir dir;
    std::vector<std::string> args = setup.args;
    args.insert(args.end(),
                {"--quiet", "--serial-log", dir.path("serial.bin"), "--board-log", dir.path("board.log")});
    if (!setup.scenario.empty()) {
        testsupport::writeFile(dir.path("scenario.txt"), setup.scenario);
        args.insert(args.end(), {"--script", dir.path("scenario.txt")});
    }
    ScopedEnvironment environment(setup.environment);
    FirmwareRun run;
    run.exitCode = testsupport::runProgram(program, args).exitCode;
    run.serial = testsupport::readFile(dir.path("serial.bin"));
    run.board = parseBoardLog(testsupport::readFile(dir.path("board.log")));
    return run;
}

std::vector<long> findInOrder(const std::string& text, const std::vector<std::string>& parts) {
    std::vector<long> positions;
    std::size_t from = 0;
    bool lost = false;
    for (const auto& part : parts) {
        std::size_t at = lost ? std::string::npos : text.find(part, from);
        lost = at == std::string::npos;
        positions.push_back(lost ? -1 : static_cast<long>(at));
        // Searching on from the end of the match keeps parts from overlapping: in "abcab", "ab"
        // and "ab" give 0 and 3, while "ab", "x", "c" give 0, -1, -1.
        if (!lost) from = at + part.size();
    }
    return positions;
}

}  // namespace t60_test
