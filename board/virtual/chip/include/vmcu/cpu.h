// The CPU clock of the virtual MCU and the moments at which interrupts can be taken.
//
// Firmware code runs natively; virtual time moves on only where the code touches the chip: every register
// access and every deliberate no-operation costs a few cycles, and each of these is an instruction boundary
// at which a due event is run and a pending exception may preempt the running code, as on the chip.
#pragma once
#include <cstdint>

#include "vmcu/event.h"
#include "vmcu/time.h"

namespace vmcu {

// The hot state, kept together so that the fast path of a register access is two compares.
struct CpuClock {
    Ticks now = 0;
    // Earliest of: the next event, the poll watcher's next look (0 while it looks), or 0 when an exception is
    // deliverable (then every access checks).
    Ticks deadline = kNever;
    // Earliest of: the next event, or 0 when an exception is deliverable (the deadline without the watcher).
    Ticks due = kNever;
    // Cost of one bus access in ticks; grows when the core runs slower than 100 MHz.
    Ticks accessCost = 2;
    Ticks nopCost = 1;
    std::uint32_t coreHz = 100'000'000;
};

extern CpuClock g_clock;

// Runs due events and delivers deliverable exceptions; called when the fast path finds work.
void serviceDeadline();
// Runs due events only: an exception they make deliverable waits for the next instruction boundary.
void runDueEvents();

// One instruction boundary after `cost` ticks of work.
inline void step(Ticks cost) {
    g_clock.now += cost;
    if (g_clock.now >= g_clock.deadline) serviceDeadline();
}
inline void busAccess() {
    step(g_clock.accessCost);
}
inline Ticks now() {
    return g_clock.now;
}

EventQueue& events();

// Re-evaluates the deadline after an event was added or removed, or after exception state changed.
void refreshDeadline();

// The core sleeps until the next event (wait-for-interrupt). With nothing left to happen the run ends.
void waitForInterrupt();

// A counted busy-wait: `passes` passes of a loop of `cyclesPerPass` core cycles each, with every pass end an
// instruction boundary. Costs host time per event or interrupt in the wait, not per pass.
void spin(std::uint64_t passes, std::uint32_t cyclesPerPass);

// `count` no-operations (a loop of NOPs and nothing else), exactly as that many nop() calls: every one an
// instruction boundary, events and exceptions served at the same ones. Costs host time per event, interrupt
// or poll-watcher look in the run, not per NOP.
void nops(std::uint64_t count);

// Starts the clock afresh at `start` (a new boot).
void resetCpu(Ticks start);

// Sets the core speed; register accesses and NOPs cost proportionally more ticks below 100 MHz.
void setCoreClockHz(std::uint32_t hz);
inline std::uint32_t coreClockHz() {
    return g_clock.coreHz;
}

}  // namespace vmcu
