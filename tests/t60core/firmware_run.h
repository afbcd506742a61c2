// Runs a host build of the remote's firmware on the virtual board, as a user runs it from the shell, and
// collects what came out: the bytes on the serial line and the board log with its virtual times.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace t60_test {

struct BoardEvent {
    double time;       // virtual seconds
    std::string text;  // e.g. "stop: software reset"
};

struct FirmwareRun {
    int exitCode = -1;
    std::string serial;
    std::vector<BoardEvent> board;

    // Virtual time of the first board event whose text starts with `prefix`; negative when there is none.
    double timeOf(const std::string& prefix) const;
};

struct RunSetup {
    std::vector<std::string> args;  // the runner's options besides the output files and the scenario
    std::string scenario;  // scenario text; empty: the runner's own (the power key held for a second)
    std::vector<std::pair<std::string, std::string>> environment;  // variables the program sees
};

FirmwareRun runFirmware(const std::string& program, const RunSetup& setup);

// Where `parts` occur in `text` one after the other; the position of each, or -1 from the first one missing.
std::vector<long> findInOrder(const std::string& text, const std::vector<std::string>& parts);

}  // namespace t60_test
