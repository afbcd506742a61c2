// The poll watcher: firmware that waits by polling registers runs fast, and the wait still ends when the
// chip's would.
//
// Firmware runs natively and virtual time moves only at register accesses, so a loop that polls a register
// would cost host time for every few cycles of virtual time. From time to time the watcher looks at the
// stream of register accesses (all of them then take the slow path) and recognises two kinds of waiting:
//
// - A loop that repeats the same accesses with the same results (a status-flag poll, a masked endless loop
//   that keeps reloading the watchdog). Nothing it reads can change before the next event, so whole passes
//   are skipped up to one pass before that event, and the loop meets the event at the moment it would have
//   without skipping. Writes in such a loop must leave nothing behind that a later pass would not also leave
//   (Peripheral::writeRepeats); any other write ends the look.
// - Back-to-back reads of a register that counts time (a SysTick count-down). The counter changes every
//   cycle, so no pass repeats; instead each read comes a little later than the last, never more than
//   kMaxCounterStep, and never past the next event. The wait ends at most that much after the chip's would.
//
// A loop of identical passes may still count them and end after so many (the start-up's power-key hold
// loop, a GPIO set-up walking over pins that already have their mode): passes are skipped only after 131 072
// identical ones, so such loops up to that length run exactly. Same inputs, same outputs: everything here is
// in virtual time.
#pragma once
#include <algorithm>
#include <cstdint>

#include "vmcu/time.h"

namespace vmcu {

class Reg32;

// Longest step between two back-to-back reads of a counting register: 1 us at 100 MHz. The chip's own poll
// ends at its first read at or after the moment the counter reaches the awaited value, and so does the
// virtual one: the two ends lie less than a step apart.
inline constexpr Ticks kMaxCounterStep = 100;

// On by default; off runs every pass of every loop (tests compare both).
void setPollAcceleration(bool on);
bool pollAcceleration();

// What the watcher has done since the last boot.
struct PollStats {
    std::uint64_t skips = 0;         // times whole passes of a repeating loop were skipped
    Ticks skippedTicks = 0;          // virtual time those passes covered
    std::uint64_t counterWaits = 0;  // waits on a counting register whose reads were spaced out
};
PollStats pollStats();

namespace poll {

enum class Access : std::uint8_t { Read, Write, BitWrite };

// Called by the CPU clock and the register slow paths.
// When the watcher next wants to see accesses: 0 while it looks at every one.
extern Ticks g_deadline;
inline Ticks deadline() {
    return g_deadline;
}
void reset();  // a new boot
void atDeadline();
void beforeRead(const Reg32& reg);
void afterAccess(const Reg32& reg, Access kind, std::uint32_t value, bool repeats);
bool looking();
// Something happened that a loop may see: an event ran or a handler was entered.
void noteActivity();

// The counting register being read back to back once its reads are spaced out (nullptr when none), and
// since when. The step grows with the wait (a sixteenth of it so far), so that short waits stay as exact as
// the bus makes them.
struct CounterWait {
    const Reg32* reg = nullptr;
    Ticks since = 0;
};
extern CounterWait g_counterWait;
inline Ticks counterStep(Ticks now) {
    return std::min(kMaxCounterStep, (now - g_counterWait.since) >> 4);
}

}  // namespace poll
}  // namespace vmcu
