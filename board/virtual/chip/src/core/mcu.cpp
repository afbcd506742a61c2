/*
 * Runs the firmware on a context of its own and hands control between it and the host. After
 * powerUp() has put the chip in its boot state, run() switches to the firmware and comes back only
 * when that side calls pause() or stop(), with reason_ saying why. The contexts and entry points
 * live in one shared RunState, so there is one run at a time.
 */
#include "vmcu/mcu.h"

#include <cstdio>
#include <memory>

#include "vmcu/context.h"
#include "vmcu/cpu.h"
#include "vmcu/exceptions.h"
#include "vmcu/image.h"
#include "vmcu/model.h"

namespace vmcu {

const char* toString(StopReason r) {
    switch (r) {
        case StopReason::None:
            return "none";
        case StopReason::TimeLimit:
            return "time limit";
        case StopReason::SoftwareReset:
            return "software reset";
        case StopReason::WatchdogReset:
            return "watchdog reset";
        case StopReason::PowerOff:
            return "power off";
        case StopReason::Halted:
            return "halted";
        case StopReason::FirmwareExited:
            return "firmware exited";
        case StopReason::Paused:
            return "paused";
        case StopReason::LockUp:
            return "lock-up";
    }
    return "?";
}

namespace {

struct RunState {
    Context host;
    std::unique_ptr<Context> firmware;
    Context paused;  // whichever firmware context was running when pause() was called
    void (*systemInit)() = nullptr;
    int (*entry)() = nullptr;
    const FirmwareImage* image = nullptr;
    std::unique_ptr<Event> endOfRun;
    std::function<void(const std::string&)> logSink;
};

// Never destroyed: a bench or board held in a static may still set the log sink while the process ends.
RunState& state() {
    static auto* s = new RunState;
    return *s;
}

void firmwareThread(void*) {
    RunState& s = state();
    if (s.image) runEmulatedCore(*s.image);  // never returns: the boot ends with a stop
    if (s.systemInit) s.systemInit();
    s.entry();
    mcu().stop(StopReason::FirmwareExited);
}

}  // namespace

Mcu& mcu() {
    static Mcu m;
    return m;
}

void Mcu::powerUp(const BootConfig& cfg) {
    reason_ = StopReason::None;
    // Must come before the models reset and the end of the run is scheduled, or their new events
    // would be dropped too.
    events().clear();
    resetCpu(cfg.startTime);
    setCoreClockHz(16'000'000);  // the chip starts on its internal 16 MHz oscillator
    exceptions().reset();
    resetAllModels();
    setResetFlags(cfg.resetFlags);
    RunState& s = state();
    s.endOfRun = std::make_unique<Event>([] { mcu().stop(StopReason::TimeLimit); });
    // The limit is a point in virtual time, not a duration: starting at 5 s with a limit of 8 s
    // runs for 3 s.
    if (cfg.until != kNever) s.endOfRun->scheduleAt(cfg.until);
}

StopReason Mcu::run(void (*systemInit)(), int (*entry)()) {
    RunState& s = state();
    s.systemInit = systemInit;
    s.entry = entry;
    // firmwareThread() looks at the image first, so one left from an earlier run would start
    // instead of entry.
    s.image = nullptr;
    s.firmware = std::make_unique<Context>(&firmwareThread, nullptr, 1024 * 1024);
    Context::switchTo(s.host, *s.firmware);
    return reason_;
}

StopReason Mcu::run(const FirmwareImage& image) {
    RunState& s = state();
    // Only the address is kept, so the caller's image must outlive its use by the run.
    s.image = &image;
    s.firmware = std::make_unique<Context>(&firmwareThread, nullptr, 1024 * 1024);
    Context::switchTo(s.host, *s.firmware);
    return reason_;
}

void Mcu::pause() {
    reason_ = StopReason::Paused;
    Context::switchTo(state().paused, state().host);
    // Reached only once resume() switches back here, so the reason reads None again while the
    // firmware runs.
    reason_ = StopReason::None;
}

StopReason Mcu::resume() {
    // After a stop there is no context to go back to, so the final reason is returned again.
    if (reason_ != StopReason::Paused) return reason_;
    RunState& s = state();
    Context::switchTo(s.host, s.paused);
    return reason_;
}

// Does not return to its caller. A stop from an event's action therefore skips the code that
// clears g_servicing, which is why resetCpu() clears it at the next power-up.
void Mcu::stop(StopReason reason) {
    reason_ = reason;
    Context::leaveFor(state().host);
}

void boardLog(const std::string& line) {
    auto& sink = state().logSink;
    if (sink) sink(line);
}

void setBoardLogSink(std::function<void(const std::string&)> sink) {
    state().logSink = std::move(sink);
}

}  // namespace vmcu
