// How fast the window lets the board's virtual time run: a speed (virtual seconds per wall-clock second, 1/16
// to 128 in steps of two, or unpaced: as fast as the host goes), pause, and single steps of 10 ms while
// paused. It grants the board the virtual time it may run to next, reading the wall clock it is given, so
// that a made-up clock can drive it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "vmcu/time.h"

namespace vboard {

class WindowPace {
  public:
    using WallClock = std::function<std::int64_t()>;  // nanoseconds of a steady clock

    static constexpr vmcu::Ticks kSlice = 20 * vmcu::kTicksPerMs;  // a grant when unpaced
    static constexpr vmcu::Ticks kStep = 10 * vmcu::kTicksPerMs;   // a single step
    static constexpr std::int64_t kFrameNs = 16'666'667;           // a picture every 1/60 s while paced
    static constexpr std::int64_t kIdleNs = 16'000'000;            // paused: a look at the input this often
    // The speeds that slower and faster step through; unpaced (0) is above them all.
    static constexpr double kSpeeds[] = {1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2, 1, 2, 4, 8, 16, 32, 64, 128, 0};

    // `speed` 0: unpaced. The pace starts at virtual time 0, now.
    WindowPace(double speed, WallClock wall);

    double speed() const { return speed_; }
    bool paused() const { return paused_; }
    // The speed as the window shows it: "x1/16" .. "x1" .. "x128", "max" unpaced.
    std::string speedText() const;

    // Each takes the board's virtual time as it stands; the pace goes on from there and from the wall
    // clock's now, so time spent paused or at another speed is not made up for.
    void togglePause(vmcu::Ticks now);
    // On a running board: pauses it. On a paused one: one more step of kStep to grant.
    void step(vmcu::Ticks now);
    // The next speed step down or up from the speed as it stands; the slowest and unpaced stay.
    void slower(vmcu::Ticks now);
    void faster(vmcu::Ticks now);
    void anchor(vmcu::Ticks now);

    // Wall-clock nanoseconds to wait before the next grant, the last picture having been drawn at
    // `lastPictureNs`: while paced, until the next picture is due; while paused with no step to grant,
    // kIdleNs; else none.
    std::int64_t wait(std::int64_t lastPictureNs) const;
    // The virtual time the board may run to from `now`: `now` itself while paused, kStep further for each
    // step asked for, kSlice further unpaced, and paced as far as the wall clock has gone times the speed. A
    // host slower than the pace lets the board fall behind rather than rush to catch up.
    vmcu::Ticks grant(vmcu::Ticks now);

  private:
    double speed_;
    WallClock wall_;
    bool paused_ = false;
    unsigned stepsWanted_ = 0;
    std::int64_t anchorWall_ = 0;
    vmcu::Ticks anchorVirtual_ = 0;
};

}  // namespace vboard
