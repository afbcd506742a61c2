// Runs the remote's firmware on a fresh T60 board, booted by the bench in a child process so that every run
// starts with the firmware's memory as after a power-up, and watches the panel from outside: which lamps of
// the light-bar drawing are lit over time, and pictures of the screen at given moments.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vboard/picture_files.h"
#include "vboard/t60.h"
#include "vmcu/time.h"

namespace display_test {

// The lit lamps (bit i: lamp i) from the time on.
struct LampState {
    double t;  // virtual seconds
    std::uint32_t lamps;
};

struct DisplayRun {
    // The parameter record the unit starts from (written into the NOR flash before the boot); empty: erased.
    std::vector<std::uint8_t> record;
    // Inputs at given moments (virtual seconds), in time order; the power key is held for the first second.
    std::vector<std::pair<double, std::function<void(vboard::t60::Board&)>>> inputs;
    double until = 5;
    // Told of every change of the lit lamps while the lamps are sampled (in the boot: may drive the board).
    std::function<void(vboard::t60::Board&, double t, std::uint32_t lamps)> onLamps;
    // Lamps sampled every this many virtual milliseconds (0: none).
    double lampSampleMs = 0;
    // Pixels (x, y) sampled with the lamps; their colours (RGB 5-6-5 as seen, 0 when dark) are reported on
    // every change.
    std::vector<std::pair<int, int>> pixels;
    // Pictures of the whole screen at these moments.
    std::vector<double> pictures;
    // Made in the run's process when the run ends: firmware state a test wants to see afterwards.
    std::function<std::string()> summary;
};

struct PixelState {
    double t;
    std::vector<std::uint16_t> colours;
};

struct DisplayResult {
    std::vector<LampState> lamps;  // one entry per change
    std::vector<PixelState> pixels;
    // When the glass lit up (true) or went dark (false), sampled with the lamps.
    std::vector<std::pair<double, bool>> lit;
    std::string summary;
    // Why and when the run ended (vmcu::toString of the stop reason, virtual seconds).
    std::string stopped;
    double stoppedAt = 0;
    std::vector<vboard::RgbPicture> pictures;
    std::vector<std::string> log;  // the board log
    std::string serial;
    // The graphics library's heap: its size and the most it held at once during the run.
    unsigned heapTotal = 0, heapPeak = 0;
    // Host processor time of the boot (the power-up excluded), seconds.
    double cpuSeconds = 0;
};

DisplayResult runDisplay(const DisplayRun& run);

// A parameter record that brings the unit back in `mode` at once, as after an automatic power-off.
std::vector<std::uint8_t> recordInMode(std::uint8_t mode, bool byDay = true);

// A record that starts the unit on the start screen (switched off neither by the key nor automatically),
// returning to `mode` afterwards.
std::vector<std::uint8_t> startScreenRecord(std::uint8_t mode);

// A start on the start screen, returning to mode 5, lamps sampled. With `keyInFirstFlash`, DAY is pressed as
// soon as the panel shows the first flash after the logo: every flash of the power-on extension then creates
// its 18 lamp pictures and returns at once, so 72 exist until the next rebuild (the graphics heap's worst
// case).
DisplayRun startScreenRun(bool keyInFirstFlash);

// The lamps lit on a screen picture.
std::uint32_t litLamps(const vboard::RgbPicture& picture);

}  // namespace display_test
