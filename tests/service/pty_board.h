// The remote's firmware running on the virtual board with its serial port on a pseudo-terminal, paced to a
// multiple of the wall clock, as a service technician runs it for the service tool.
#pragma once
#include <string>
#include <sys/types.h>

#include "vboard/program.h"

namespace service_test {

// How fast a board for the tool runs. These tests talk to a real pseudo-terminal, so the wall clock counts:
// the board keeps its pace while the tool waits for the processor. Most exchanges do not mind (the tool
// waits 2 s for an answer and then asks again), but the unit gives up an upload after 10 virtual seconds
// without a frame, and at 20 times the wall clock a tool held up for half a second on a busy host lost its
// upload (a 1 s stop of the tool mid-upload fails it every time). At 4 times it may be held up for 2.5 s.
constexpr double kPtySpeed = 20;    // exchanges the unit answers whenever they come
constexpr double kUploadSpeed = 4;  // uploads, the unit's idle limit on the wall clock: 2.5 s

class PtyBoard {
  public:
    // Starts the board through `script` (by default the service bench's: charger connected, power key
    // pressed for a second, a key now and then) and waits until the unit has given its start-up reports on
    // the pseudo-terminal.
    PtyBoard(const vboard::TempDir& dir, double speed, const std::string& script = SERVICE_SCENARIO);
    ~PtyBoard();  // stops the board
    PtyBoard(const PtyBoard&) = delete;
    PtyBoard& operator=(const PtyBoard&) = delete;

    bool ready() const { return !port_.empty(); }
    const std::string& port() const { return port_; }
    const std::string& norImage() const { return nor_; }
    // Stops the board and returns its log (its memory images are complete from then on).
    std::string stop();

  private:
    pid_t pid_ = -1;
    std::string port_;
    std::string nor_;
    std::string log_;
};

// Runs the service tool with `args`.
vboard::ProgramResult runTool(const std::vector<std::string>& args);

}  // namespace service_test
