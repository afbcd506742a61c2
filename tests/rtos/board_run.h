// Runs a small firmware built on the kernel on the virtual board. Kernel state cannot be reset, so every run
// is a boot in a forked child; the firmware notes observations (with their virtual time) and the parent gets
// them back together with what the firmware printed.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vmcu/mcu.h"
#include "vmcu/time.h"

namespace rtos_test {

struct Note {
    int tag;
    std::int64_t value;
    vmcu::Ticks time;
};

// Tags the fixture itself notes.
inline constexpr int kSchedulerStarted = -1;  // the run-time statistics hook ran (value: tick count)

struct RunResult {
    std::vector<Note> notes;
    std::string console;  // the firmware's printf output
    vmcu::StopReason stop = vmcu::StopReason::None;
    bool childOk = false;    // the child ran to the end and reported
    double hostSeconds = 0;  // host processor time the run took, boot set-up excluded

    std::vector<Note> with(int tag) const;
    std::vector<std::int64_t> values(int tag) const;
    // Time of the first note with `tag` (kNever if none).
    vmcu::Ticks firstTime(int tag) const;
};

// Boots `firmware` as main() on a board whose core runs at 100 MHz, until virtual time `until`.
RunResult runOnBoard(const std::function<void()>& firmware, vmcu::Ticks until);

// Firmware side.
void note(int tag, std::int64_t value = 0);
// Busy work of the running code for `duration` of virtual time (one NOP per cycle).
void work(vmcu::Ticks duration);
// Busy work until the given virtual time.
void workUntil(vmcu::Ticks when);

}  // namespace rtos_test
