#include "pacer.h"

#include <chrono>
#include <thread>

#include "vmcu/cpu.h"

namespace vboard {

namespace {

std::int64_t wallNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Inherited by every boot's process from the board process.
std::int64_t g_wallStartNs = 0;

// How far behind the wall clock a board may make up at the host's full speed.
constexpr double kCatchUpNs = 20e6;

}  // namespace

Pacer::Pacer(double speed) : speed_(speed), tick_([this] { pace(); }) {}

void Pacer::startWallClock() {
    g_wallStartNs = wallNs();
}

void Pacer::start() {
    if (speed_ > 0) tick_.scheduleIn(vmcu::kTicksPerMs);
}

void Pacer::pace() {
    // In floating point: at a slow pace the virtual time's wall equivalent outgrows any integer count.
    const double virtualNs = vmcu::toSeconds(vmcu::now()) * 1e9 / speed_;
    const double ahead = virtualNs - (static_cast<double>(wallNs() - g_wallStartNs) - lagNs_);
    if (ahead > 0)
        std::this_thread::sleep_for(std::chrono::duration<double, std::nano>(ahead));
    else if (-ahead > kCatchUpNs)
        lagNs_ += -ahead - kCatchUpNs;
    tick_.scheduleIn(vmcu::kTicksPerMs);
}

}  // namespace vboard
