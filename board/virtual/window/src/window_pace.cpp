#include "vboard/window_pace.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace vboard {

namespace {

// At most four significant digits, no trailing zeros.
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

// Whether speed `a` is faster than `b` (0, unpaced, is faster than any other).
bool isFaster(double a, double b) {
    return a == 0 ? b != 0 : b != 0 && a > b;
}

}  // namespace

WindowPace::WindowPace(double speed, WallClock wall) : speed_(speed), wall_(std::move(wall)) {
    anchor(0);
}

std::string WindowPace::speedText() const {
    if (speed_ == 0) return "max";
    const double inverse = 1 / speed_;
    if (speed_ < 1 && std::abs(inverse - std::round(inverse)) < 1e-9) return "x1/" + number(inverse);
    return "x" + number(speed_);
}

void WindowPace::anchor(vmcu::Ticks now) {
    anchorWall_ = wall_();
    anchorVirtual_ = now;
}

void WindowPace::togglePause(vmcu::Ticks now) {
    paused_ = !paused_;
    stepsWanted_ = 0;
    anchor(now);
}

void WindowPace::step(vmcu::Ticks now) {
    if (paused_) {
        ++stepsWanted_;
        return;
    }
    togglePause(now);
}

void WindowPace::slower(vmcu::Ticks now) {
    for (auto it = std::rbegin(kSpeeds); it != std::rend(kSpeeds); ++it)
        if (isFaster(speed_, *it)) {
            speed_ = *it;
            break;
        }
    anchor(now);
}

void WindowPace::faster(vmcu::Ticks now) {
    for (double s : kSpeeds)
        if (isFaster(s, speed_)) {
            speed_ = s;
            break;
        }
    anchor(now);
}

std::int64_t WindowPace::wait(std::int64_t lastPictureNs) const {
    if (paused_) return stepsWanted_ ? 0 : kIdleNs;
    if (speed_ == 0) return 0;
    const std::int64_t due = lastPictureNs + kFrameNs - wall_();
    return due > 0 ? due : 0;
}

vmcu::Ticks WindowPace::grant(vmcu::Ticks now) {
    if (paused_) {
        if (stepsWanted_ == 0) return now;
        --stepsWanted_;
        return now + kStep;
    }
    if (speed_ == 0) return now + kSlice;
    const double elapsed = static_cast<double>(wall_() - anchorWall_) * 1e-9;
    const vmcu::Ticks target = anchorVirtual_ + vmcu::seconds(elapsed * speed_);
    if (target <= now) return now;
    if (target - now > vmcu::seconds(0.25 * speed_)) {
        // Behind by more than a quarter of a second: the pace starts afresh one picture before now, so the
        // board gets one picture's worth at once and the next pictures follow on from it.
        anchorWall_ = wall_() - kFrameNs;
        anchorVirtual_ = now;
        return now + vmcu::seconds(static_cast<double>(kFrameNs) * 1e-9 * speed_);
    }
    return target;
}

}  // namespace vboard
