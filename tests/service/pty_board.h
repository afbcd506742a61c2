// The remote's firmware running on the virtual board with its serial port on a pseudo-terminal, paced to a
// multiple of the wall clock, as a service technician runs it for the service tool.
#pragma once
#include <string>
#include <sys/types.h>

#include "vboard/program.h"

namespace service_test {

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
