// The window's pace on a made-up wall clock: how much virtual time it grants for a given speed and wall-clock
// interval, pause and single steps, the speed steps, and a host slower than the pace.
#include <gtest/gtest.h>

#include <cstdint>

#include "vboard/window_pace.h"

namespace {

using vboard::WindowPace;
using vmcu::kTicksPerMs;
using vmcu::Ticks;

constexpr Ticks kNow = 7 * vmcu::kTicksPerSecond + 123;  // anywhere in a run
constexpr std::int64_t kMs = 1'000'000;

struct Clock {
    std::int64_t ns = 5'000 * kMs;
    WindowPace::WallClock wall() {
        return [this] { return ns; };
    }
};

Ticks virtualFor(std::int64_t wallNs, double speed) {
    return vmcu::seconds(static_cast<double>(wallNs) * 1e-9 * speed);
}

TEST(WindowPace, GrantsTheWallClocksIntervalTimesTheSpeed) {
    const struct {
        double speed;
        std::int64_t wallNs;
    } table[] = {
        {1.0 / 16, 100 * kMs}, {0.5, 40 * kMs}, {1, WindowPace::kFrameNs}, {4, 100 * kMs}, {128, 100 * kMs}};
    for (const auto& row : table) {
        Clock clock;
        WindowPace pace(row.speed, clock.wall());
        pace.anchor(kNow);
        clock.ns += row.wallNs;
        EXPECT_EQ(pace.grant(kNow), kNow + virtualFor(row.wallNs, row.speed)) << row.speed;
        // Counted from where the pace began, not from where the board stopped: a board a little past its
        // grant neither gains nor loses.
        clock.ns += row.wallNs;
        EXPECT_EQ(pace.grant(kNow + virtualFor(row.wallNs, row.speed) + 3),
                  kNow + virtualFor(2 * row.wallNs, row.speed))
            << row.speed;
    }
    // Unpaced: a slice at once, with no wait.
    Clock clock;
    WindowPace unpaced(0, clock.wall());
    EXPECT_EQ(unpaced.wait(clock.ns), 0);
    EXPECT_EQ(unpaced.grant(kNow), kNow + WindowPace::kSlice);
}

TEST(WindowPace, PacedItWaitsForTheNextPicture) {
    Clock clock;
    WindowPace pace(1, clock.wall());
    EXPECT_EQ(pace.wait(clock.ns), WindowPace::kFrameNs);
    EXPECT_EQ(pace.wait(clock.ns - 10 * kMs), WindowPace::kFrameNs - 10 * kMs);
    EXPECT_EQ(pace.wait(clock.ns - 40 * kMs), 0);
}

TEST(WindowPace, AHostSlowerThanThePaceLetsTheBoardFallBehind) {
    Clock clock;
    WindowPace pace(2, clock.wall());
    pace.anchor(kNow);
    clock.ns += 1'000 * kMs;  // the host stalled for a second
    // One picture's worth at once, and the next picture the next, without a gap.
    const Ticks frame = virtualFor(WindowPace::kFrameNs, 2);
    EXPECT_EQ(pace.grant(kNow), kNow + frame);
    clock.ns += WindowPace::kFrameNs;
    EXPECT_EQ(pace.grant(kNow + frame), kNow + virtualFor(2 * WindowPace::kFrameNs, 2));
}

TEST(WindowPace, PausedTimeStandsStillAndEachStepIsTenMilliseconds) {
    Clock clock;
    WindowPace pace(1, clock.wall());
    pace.anchor(kNow);
    pace.togglePause(kNow);
    EXPECT_TRUE(pace.paused());
    clock.ns += 5'000 * kMs;
    EXPECT_EQ(pace.grant(kNow), kNow);
    EXPECT_EQ(pace.wait(clock.ns), WindowPace::kIdleNs);

    // Three presses, two of them before the board has taken the first step: three steps.
    pace.step(kNow);
    EXPECT_EQ(pace.wait(clock.ns), 0);
    EXPECT_EQ(pace.grant(kNow), kNow + 10 * kTicksPerMs);
    pace.step(kNow + 10 * kTicksPerMs);
    pace.step(kNow + 10 * kTicksPerMs);
    EXPECT_EQ(pace.grant(kNow + 10 * kTicksPerMs), kNow + 20 * kTicksPerMs);
    EXPECT_EQ(pace.grant(kNow + 20 * kTicksPerMs), kNow + 30 * kTicksPerMs);
    EXPECT_EQ(pace.grant(kNow + 30 * kTicksPerMs), kNow + 30 * kTicksPerMs);

    // Running on, the time spent paused is not made up for.
    const Ticks held = kNow + 30 * kTicksPerMs;
    clock.ns += 1'000 * kMs;
    pace.togglePause(held);
    EXPECT_FALSE(pace.paused());
    clock.ns += WindowPace::kFrameNs;
    EXPECT_EQ(pace.grant(held), held + virtualFor(WindowPace::kFrameNs, 1));

    // A step on a running board pauses it and steps nothing yet.
    pace.step(held);
    EXPECT_TRUE(pace.paused());
    EXPECT_EQ(pace.grant(held), held);
}

TEST(WindowPace, SpeedKeysWalkTheStepsStopAtTheEndsAndRestartThePace) {
    const struct {
        double from;
        int direction;
        double to;
        const char* shownBefore;
        const char* shownAfter;
    } table[] = {
        {1, -1, 0.5, "x1", "x1/2"},           {1.0 / 16, -1, 1.0 / 16, "x1/16", "x1/16"},
        {128, +1, 0, "x128", "max"},          {0, +1, 0, "max", "max"},
        {0, -1, 128, "max", "x128"},          {1.5, +1, 2, "x1.5", "x2"},
        {1.5, -1, 1, "x1.5", "x1"},           {0.3, -1, 0.25, "x0.3", "x1/4"},
        {0.01, -1, 0.01, "x1/100", "x1/100"}, {1000, -1, 128, "x1000", "x128"},
    };
    for (const auto& row : table) {
        Clock clock;
        WindowPace pace(row.from, clock.wall());
        EXPECT_EQ(pace.speedText(), row.shownBefore);
        clock.ns += 10'000 * kMs;  // ten seconds at the old speed, which the new one must not make up for
        if (row.direction > 0)
            pace.faster(kNow);
        else
            pace.slower(kNow);
        EXPECT_EQ(pace.speed(), row.to) << row.shownBefore;
        EXPECT_EQ(pace.speedText(), row.shownAfter) << row.shownBefore;
        clock.ns += 40 * kMs;
        const Ticks expected = row.to == 0 ? kNow + WindowPace::kSlice : kNow + virtualFor(40 * kMs, row.to);
        EXPECT_EQ(pace.grant(kNow), expected) << row.shownBefore;
    }
}

}  // namespace
