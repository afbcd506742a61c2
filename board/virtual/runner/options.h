// Command-line options of a firmware running on the virtual board.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "vmcu/time.h"

namespace vboard {

struct Options {
    vmcu::Ticks until = vmcu::kNever;
    std::string serialLog;   // every byte sent on USART1 TX, raw
    bool serialPty = false;  // a pseudo-terminal for USART1
    std::string serialLink;  // symlink to the pty
    std::string vcd;         // pin trace
    std::vector<std::string> tracePins;
    bool realtime = false;  // pace virtual time to the wall clock
    std::string nor;        // NOR flash image
    std::string fram;       // FRAM image
    std::string script;     // scenario file
    std::string boardLog;   // board events; standard output when empty
    std::string rfLog;      // decoded 433 MHz frames, one JSON object a line
    std::string rfPulses;   // OOK pulse data of the 433 MHz transmitter
    std::string uidHex;     // the MCU's 96-bit unique ID, 24 hex digits
    bool quiet = false;     // no board log on standard output
};

// Parses argv; on a bad option returns nothing and sets `error`. `help` is set for --help.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error, bool& help);
std::string usage(const std::string& program);

}  // namespace vboard
