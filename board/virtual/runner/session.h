// A run of a firmware on the virtual board: boots, resets and power cycles in virtual time.
//
// The board process keeps the state that outlives a boot (virtual time, the reset flags for the next start,
// the non-volatile images, the output files and the serial link). Each boot of the MCU runs in a child
// forked from that pristine process, so the firmware starts with fresh memory as after a real reset.
#pragma once
#include <string>

#include "options.h"
#include "scenario.h"

namespace vboard {

struct Firmware {
    std::string product;   // which devices the board has: "t60", "rfprobe", "demo"
    void (*systemInit)();  // may be null
    int (*entry)();        // the firmware's main
};

// Runs the firmware as the options say; returns the process exit code.
int runSession(const Firmware& fw, const Options& options, const Scenario& scenario);

// The whole program: options, scenario, run. Used as main() of every firmware's host build.
int runnerMain(int argc, char** argv, const Firmware& fw);

}  // namespace vboard
