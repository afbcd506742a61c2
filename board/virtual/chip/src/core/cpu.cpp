#include "vmcu/cpu.h"

#include <algorithm>

#include "vmcu/exceptions.h"
#include "vmcu/mcu.h"
#include "vmcu/poll.h"

namespace vmcu {

CpuClock g_clock;

EventQueue& events() {
    // Never destroyed: models owning events are globals that may outlive any function-local static.
    static EventQueue* queue = new EventQueue;
    return *queue;
}

namespace {
bool g_servicing = false;

// The moment something must happen: an event, or at once when an exception is deliverable.
Ticks dueTime() {
    return exceptions().deliverable() ? 0 : events().nextTime();
}
}  // namespace

void refreshDeadline() {
    g_clock.due = dueTime();
    g_clock.deadline = std::min(g_clock.due, poll::deadline());
}

void serviceDeadline() {
    if (g_clock.now < g_clock.due) {
        // Only the poll watcher's moment: while it looks, every access comes here and there is nothing to do.
        if (poll::looking()) return;
        poll::atDeadline();
        refreshDeadline();
        return;
    }
    // Events may run model code that touches registers; those accesses must not recurse into here.
    if (g_servicing) return;
    g_servicing = true;
    events().runDue(g_clock.now);
    g_servicing = false;
    exceptions().deliver();
    poll::atDeadline();
    refreshDeadline();
}

void runDueEvents() {
    if (g_servicing || g_clock.now < events().nextTime()) return;
    g_servicing = true;
    events().runDue(g_clock.now);
    g_servicing = false;
    refreshDeadline();
}

void waitForInterrupt() {
    // Sleep until something can wake the core; time jumps straight to the next event.
    while (!exceptions().deliverable()) {
        Ticks next = events().nextTime();
        if (next == kNever) mcu().stop(StopReason::Halted);
        g_clock.now = std::max(g_clock.now, next);
        g_servicing = true;
        events().runDue(g_clock.now);
        g_servicing = false;
        refreshDeadline();
    }
    serviceDeadline();
}

void spin(std::uint64_t passes, std::uint32_t cyclesPerPass) {
    while (passes) {
        const Ticks pass = std::max<Ticks>(
            1, (std::uint64_t{cyclesPerPass} * kTicksPerSecond + g_clock.coreHz / 2) / g_clock.coreHz);
        // The passes that end before anything falls due need no look at the clock.
        const Ticks due = g_clock.due;
        const Ticks quiet = due > g_clock.now ? std::min<Ticks>(passes, (due - g_clock.now - 1) / pass) : 0;
        g_clock.now += quiet * pass;
        passes -= quiet;
        if (passes) {
            --passes;
            step(pass);
        }
    }
}

void nops(std::uint64_t count) {
    while (count) {
        const Ticks cost = g_clock.nopCost;
        // The boundaries at which serviceDeadline would find nothing to do: those before the deadline, and
        // while the poll watcher looks (it looks at register accesses, and a NOP is none) those before the
        // next event.
        const Ticks limit = poll::looking() ? g_clock.due : g_clock.deadline;
        const Ticks quiet =
            limit > g_clock.now ? std::min<Ticks>(count, (limit - g_clock.now - 1) / cost) : 0;
        g_clock.now += quiet * cost;
        count -= quiet;
        if (count) {
            --count;
            step(cost);
        }
    }
}

void resetCpu(Ticks start) {
    g_servicing = false;
    g_clock.now = start;
    poll::reset();
    g_clock.deadline = kNever;
    g_clock.due = kNever;
}

void setCoreClockHz(std::uint32_t hz) {
    g_clock.coreHz = hz ? hz : 1;
    // One bus access is about two core cycles; a NOP one.
    g_clock.accessCost = std::max<Ticks>(1, 2ull * 100'000'000ull / g_clock.coreHz);
    g_clock.nopCost = std::max<Ticks>(1, 100'000'000ull / g_clock.coreHz);
}

}  // namespace vmcu
