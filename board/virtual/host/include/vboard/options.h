// Command-line options of a firmware running on the virtual board: the runner's own, and those its board
// adds.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "vboard/board.h"
#include "vmcu/time.h"

namespace vboard {

struct Options {
    vmcu::Ticks until = vmcu::kNever;
    std::string serialLog;   // every byte sent on the console USART's TX, raw
    bool serialPty = false;  // a pseudo-terminal for the console USART
    std::string serialLink;  // symlink to the pty
    std::string vcd;         // pin trace
    std::vector<std::string> tracePins;
    double speed = 0;      // virtual seconds per wall-clock second; 0: as fast as the host goes
    std::string script;    // scenario file
    std::string boardLog;  // board events; standard output when empty
    std::string uidHex;    // the MCU's 96-bit unique ID, 24 hex digits
    bool quiet = false;    // no board log on standard output
    bool window = false;   // a desktop window shows the board and takes a person's inputs
    int windowScale = 0;   // the window's panel, in screen pixels per panel pixel; 0: the largest that fits
    bool mute = false;     // the window plays no tones
    std::string image;     // an arm-none-eabi ELF of the same firmware, run on the emulated core
    std::vector<std::string> profiled;  // with --image: functions whose cycles the core counts
};

// Parses argv, handing the board's options to `board`; on a bad option returns nothing and sets `error`.
// `help` is set for --help.
std::optional<Options> parseOptions(int argc, char** argv, Board& board, std::string& error, bool& help);
// The help text: the runner's options, the board's, and the scenario words.
std::string usage(const std::string& program, const Board& board, const std::vector<ScenarioWord>& words);

}  // namespace vboard
