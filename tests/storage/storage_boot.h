// Runs storage firmware code on the virtual board with the two memory chips wired to SPI1. Every run is a
// boot in a forked child (kernel and firmware state cannot be reset in-process); the chips' contents are
// shared with the child, and the child sends back what the firmware printed, the frames each chip saw and the
// notes the test body made.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vdev/fram.h"
#include "vdev/nor_flash.h"
#include "vmcu/mcu.h"
#include "vmcu/time.h"

namespace storage_test {

struct Chips {
    std::unique_ptr<vdev::NorFlash> nor;
    std::unique_ptr<vdev::Fram> fram;
    // Both chips in memory only.
    static Chips inMemory();
};

struct Note {
    int tag;
    std::int64_t value;
    vmcu::Ticks time;
};

struct BootResult {
    bool childOk = false;
    vmcu::StopReason stop = vmcu::StopReason::None;
    std::string serial;  // everything the firmware queued for the serial port
    std::vector<vdev::SpiChip::Frame> norFrames;
    std::vector<vdev::SpiChip::Frame> framFrames;
    std::vector<Note> notes;

    std::vector<Note> with(int tag) const;
    std::vector<std::int64_t> values(int tag) const;
    std::int64_t value(int tag) const;  // the last note with `tag` (-1 if none)
};

struct Boot {
    // The firmware: runs after the clock set-up and SPI.Init(), as main() or, with `inTask`, in a task of
    // priority 2 once the scheduler runs. Returning ends the boot.
    std::function<void()> body;
    bool inTask = false;
    // Further tasks of the firmware (priority, body), created before the scheduler starts.
    std::vector<std::pair<unsigned, std::function<void()>>> otherTasks;
    // Board side, in the child before the firmware starts (schedule events, inject faults).
    std::function<void(Chips&)> board;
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

BootResult runBoot(Chips& chips, const Boot& boot);

// Firmware side.
void note(int tag, std::int64_t value = 0);
// Everything the firmware queued for the serial port in this boot (provided by the test program).
std::string firmwareSerial();
// Ends the boot from a task.
[[noreturn]] void endBoot();

// Bytes of the frames, for comparisons.
std::vector<std::vector<std::uint8_t>> mosiOf(const std::vector<vdev::SpiChip::Frame>& frames);

}  // namespace storage_test
