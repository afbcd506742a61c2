// Storage firmware on the remote's board, with the NOR flash and the FRAM on SPI1. Every boot runs in a child
// forked by the bench (kernel and firmware state cannot be reset in a process); the memories are the board's
// and their contents are shared with the child, which brings back what the firmware queued for the serial
// port and the frames each memory saw.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "vboard/bench.h"
#include "vboard/t60.h"
#include "vmcu/time.h"

namespace storage_test {

using vboard::note;

struct Boot {
    // The firmware: runs after the clock set-up and SPI.Init(), as main() or, with `inTask`, in a task of
    // priority 2 once the scheduler runs. Returning ends the boot.
    std::function<void()> body;
    bool inTask = false;
    // Further tasks of the firmware (priority, body), created before the scheduler starts.
    std::vector<std::pair<unsigned, std::function<void()>>> otherTasks;
    // Board side, in the child before the firmware starts (schedule events, inject faults).
    std::function<void(vboard::t60::Board&)> board;
    vmcu::Ticks until = vmcu::seconds(60);
};

// A boot whose firmware is `body` before the scheduler starts, or in a task once it runs.
inline Boot atStart(std::function<void()> body) {
    Boot b;
    b.body = std::move(body);
    return b;
}
inline Boot inTask(std::function<void()> body) {
    Boot b = atStart(std::move(body));
    b.inTask = true;
    return b;
}

struct BootResult : vboard::ForkedBoot {
    std::string queued;  // everything the firmware queued for the serial port
    std::vector<vdev::SpiChip::Frame> norFrames;
    std::vector<vdev::SpiChip::Frame> framFrames;
};

// Boots on `board` (charger connected: the power latch does not matter here).
BootResult runBoot(vboard::t60::Board& board, const Boot& boot);

// Firmware side.
// Everything the firmware queued for the serial port in this boot (provided by the test program).
std::string firmwareSerial();
// Ends the boot from a task.
[[noreturn]] void endBoot();

// Bytes of the frames, for comparisons.
std::vector<std::vector<std::uint8_t>> mosiOf(const std::vector<vdev::SpiChip::Frame>& frames);

}  // namespace storage_test
