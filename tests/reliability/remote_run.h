// The remote's firmware run by the runner itself, inside the test process: the runner boots each start of
// the firmware in a child forked from here and replays the scenario's inputs, so power cycles, supply cuts
// and resets behave as in the host program. The board stays the caller's: its memories, in shared memory,
// show what every boot left in them.
#pragma once
#include <string>
#include <vector>

#include "vboard/board.h"
#include "vboard/t60.h"

namespace reliability {

struct RemoteResult {
    int exitCode = -1;
    std::string serial;            // every byte the unit sent
    std::vector<std::string> log;  // the board log, one event a line with its virtual time
    std::string error;             // a scenario that did not parse
    std::size_t logged(const std::string& part) const;  // lines holding `part`
};

// Runs the remote through `scenario` (the runner's words) until virtual second `until`. `extra` steps
// (probes that look at the firmware from inside a boot) join the scenario's.
RemoteResult runRemote(vboard::t60::Board& board, const std::string& scenario, double until,
                       std::vector<vboard::Step> extra = {});

// The scenario line for bytes into the serial port at virtual second `at`.
std::string serialLine(double at, const std::vector<std::uint8_t>& bytes);

}  // namespace reliability
