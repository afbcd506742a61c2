// What the window and a boot share: the board as the boot last saw it, the inputs made at the window since,
// how far the boot may run, and the console's recent bytes. One block of memory mapped by the board process
// before the boots are forked, and a pipe each way to hand the turn over.
#pragma once
#include <cstdint>

#include <cstddef>

#include "vboard/front_panel.h"
#include "vmcu/time.h"

namespace vboard::window {

inline constexpr int kMaxKeys = 32;
inline constexpr int kMaxLamps = 8;
inline constexpr int kMaxSwitches = 8;
inline constexpr int kMaxLevels = 8;
inline constexpr int kMaxCommands = 256;
inline constexpr std::size_t kConsoleBytes = 16384;
// The largest panel shown: 480 x 320 pixels (or 320 x 480).
inline constexpr int kMaxPanelPixels = 480 * 320;
inline constexpr std::size_t kTextBytes = 128;

// The board as seen at one moment.
struct Snapshot {
    vmcu::Ticks now = 0;
    // The moment the boot was due to stop at: its grant. It stops at the first instruction boundary from
    // there (`now`), so grants count on from here and the board keeps to them exactly.
    vmcu::Ticks due = 0;
    bool running = false;  // a boot runs: the MCU has power
    // The panel's glass and memory, RGB, width x height pixels (dark while no boot runs).
    int width = 0, height = 0;
    std::uint8_t glass[3 * kMaxPanelPixels];
    std::uint8_t memory[3 * kMaxPanelPixels];
    std::uint32_t keys = 0, lamps = 0, switches = 0;  // bit i: key pressed, lamp lit, switch on
    double levels[kMaxLevels] = {};
    double hz = 0;                      // the sounder's pitch, 0 while silent
    std::uint32_t frames = 0;           // frames the receiver decoded in this boot
    char lastFrame[kTextBytes] = {};    // the last of them, as hexadecimal
    char lastMeaning[kTextBytes] = {};  // and what it means
};

// An input made at the window.
struct Command {
    enum class Kind : std::uint8_t { Key, Switch, Level } kind = Kind::Key;
    std::uint8_t index = 0;
    double value = 0;  // pressed or on: 1
};

struct Shared {
    Snapshot snapshot;
    Command commands[kMaxCommands];
    std::uint32_t commandCount = 0;
    vmcu::Ticks grant = 0;  // the boot runs up to here
    bool stop = false;      // the window was closed: end the boot
    char console[kConsoleBytes];
    std::uint64_t consoleWritten = 0;
};

// Reads what the board shows through its description; `running` says whether its devices are live.
void capture(const FrontPanel& panel, bool running, Snapshot& out);
// Applies one input to the board.
void apply(const FrontPanel& panel, const Command& command);

}  // namespace vboard::window
