#include "vmcu/cpu.h"

#include <algorithm>

#include "vmcu/exceptions.h"
#include "vmcu/mcu.h"

namespace vmcu {

CpuClock g_clock;

EventQueue& events() {
    // Never destroyed: models owning events are globals that may outlive any function-local static.
    static EventQueue* queue = new EventQueue;
    return *queue;
}

namespace {
bool g_servicing = false;
std::uint32_t g_coreHz = 100'000'000;
}  // namespace

void refreshDeadline() {
    g_clock.deadline = exceptions().deliverable() ? 0 : events().nextTime();
}

void serviceDeadline() {
    // Events may run model code that touches registers; those accesses must not recurse into here.
    if (g_servicing) return;
    g_servicing = true;
    events().runDue(g_clock.now);
    g_servicing = false;
    exceptions().deliver();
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

void resetCpu(Ticks start) {
    g_servicing = false;
    g_clock.now = start;
    g_clock.deadline = kNever;
}

void setCoreClockHz(std::uint32_t hz) {
    g_coreHz = hz ? hz : 1;
    // One bus access is about two core cycles; a NOP one.
    g_clock.accessCost = std::max<Ticks>(1, 2ull * 100'000'000ull / g_coreHz);
    g_clock.nopCost = std::max<Ticks>(1, 100'000'000ull / g_coreHz);
}

std::uint32_t coreClockHz() {
    return g_coreHz;
}

}  // namespace vmcu
