// The lamps of the light-bar drawing as the panel shows them, for every mode, against the modes' timelines;
// the power-on extension of the first cycle; a key cutting a cycle short.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "display_run.h"

namespace display_test {
namespace {

constexpr std::uint32_t kAll = 0x3FFFF;

struct Entry {
    int t;  // ms from the start of the cycle's first step
    std::uint32_t lamps;
};

struct Timeline {
    int code;
    int cycle;  // ms
    std::vector<Entry> entries;
};

// Lamps added one after the other every `step` ms, in `order`.
std::vector<Entry> adding(const std::vector<int>& order, int step) {
    std::vector<Entry> out;
    std::uint32_t lit = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        lit |= 1u << order[k];
        out.push_back({static_cast<int>(k) * step, lit});
    }
    return out;
}

std::vector<int> anticlockwise(int first, int count) {
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back((first + i) % 18);
    return v;
}
std::vector<int> clockwise(int first, int count) {
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back(((first - i) % 18 + 18) % 18);
    return v;
}

std::vector<Entry> sos() {
    std::vector<Entry> out;
    for (auto [on, off] : std::vector<std::pair<int, int>>{{0, 200},
                                                           {400, 600},
                                                           {800, 1000},
                                                           {1500, 1900},
                                                           {2100, 2500},
                                                           {2700, 3100},
                                                           {3600, 3800},
                                                           {4000, 4200},
                                                           {4400, 4600}}) {
        out.push_back({on, kAll});
        out.push_back({off, 0});
    }
    return out;
}

// The lit lamps over one cycle of each mode, with no key and zero execution time.
const std::vector<Timeline>& timelines() {
    static const std::vector<Timeline> t = {
        {1, 400, {{0, kAll}, {200, 0}}},
        {2, 400, {{0, kAll}, {200, 0}}},
        {3, 1600, {{0, kAll}, {200, 0}, {400, kAll}, {600, 0}}},
        {4, 1500, {{0, kAll}, {200, 0}, {400, kAll}, {600, 0}, {800, kAll}, {1000, 0}}},
        {5, 800, {{0, 0x3C01F}, {200, 0}, {400, 0x03FE0}, {600, 0}}},
        {6, 5400, adding(anticlockwise(0, 18), 300)},
        {7, 5400, adding(clockwise(0, 18), 300)},
        {8, 3600, adding(anticlockwise(0, 18), 200)},
        {9, 3600, adding(clockwise(0, 18), 200)},
        {10,
         1480,
         {{0, 1u << 0},
          {200, 0},
          {210, 1u << 17},
          {410, 0},
          {420, 0x1F800},
          {520, 0},
          {530, 1u << 10},
          {730, 0},
          {740, 1u << 9},
          {940, 0},
          {950, 1u << 8},
          {1150, 0},
          {1160, 0xFC},
          {1260, 0},
          {1270, 1u << 1},
          {1470, 0}}},
        {11, 200, {{0, kAll}}},
        {12, 200, {{0, 0x20703}}},
        {13, 1000, {{0, 0x30}, {200, 0x78}, {400, 0xFC}, {600, 0x1FE}, {800, 0x3FF}}},
        {14, 2000, adding(clockwise(9, 10), 200)},
        {15, 2000, adding(anticlockwise(0, 10), 200)},
        {16, 6600, sos()},
    };
    return t;
}

std::uint32_t stateAt(const std::vector<LampState>& changes, double t) {
    std::uint32_t s = 0;
    for (const auto& c : changes) {
        if (c.t > t) break;
        s = c.lamps;
    }
    return s;
}

std::string describe(const std::vector<LampState>& changes) {
    std::ostringstream o;
    for (const auto& c : changes) o << c.t << ": 0x" << std::hex << c.lamps << std::dec << "\n";
    return o.str();
}

// A change reaches the panel within the refresh period plus the refresh itself; the first lamps of a cycle
// come with a whole new screen (about 65 ms), later ones with a small area, so they may show up to kEarly
// sooner after the first than the timeline says.
constexpr double kReach = 0.050;
constexpr double kEarly = 0.080;
constexpr double kCyclePause = 0.020;  // between two display cycles
// The start task switches the back-light on about 1.7 s after power-up; before, the glass is dark.
constexpr double kBackLightOn = 1.8;

// The first moment, once the back-light is on, from which the panel shows a whole cycle of the timeline:
// every state of it from a refresh after its time until shortly before the next one.
double findCycle(const Timeline& tl, const std::vector<LampState>& ch) {
    const double cycle = tl.cycle / 1000.0;
    std::vector<double> starts = {kBackLightOn};  // a steady pattern is there from the back-light on
    for (const auto& c : ch)
        if (c.t > kBackLightOn && c.lamps == tl.entries.front().lamps) starts.push_back(c.t);
    for (double t0 : starts) {
        if (stateAt(ch, t0) != tl.entries.front().lamps) continue;
        bool all = true;
        for (std::size_t k = 0; k < tl.entries.size() && all; ++k) {
            const double from = t0 + tl.entries[k].t / 1000.0;
            const double to =
                k + 1 < tl.entries.size() ? t0 + tl.entries[k + 1].t / 1000.0 : t0 + cycle + kCyclePause;
            for (double t = from + kReach; t < to - kEarly && all; t += 0.002)
                all = stateAt(ch, t) == tl.entries[k].lamps;
        }
        if (all) return t0;
    }
    return -1;
}

class LampTimeline : public ::testing::TestWithParam<Timeline> {};

TEST_P(LampTimeline, PanelFollowsTheModesTimeline) {
    const Timeline& tl = GetParam();
    const double cycle = tl.cycle / 1000.0;
    DisplayRun run;
    run.record = recordInMode(static_cast<std::uint8_t>(tl.code));
    run.lampSampleMs = 2;
    run.until = kBackLightOn + 2 * (cycle + kCyclePause) + 0.5;
    const DisplayResult r = runDisplay(run);
    const auto& ch = r.lamps;
    const double t0 = findCycle(tl, ch);
    ASSERT_GT(t0, 0) << "mode " << tl.code << ": no whole cycle as the timeline says\n" << describe(ch);
    // The next cycle starts again about 20 ms after this one ended (steady modes show no new start).
    if (tl.entries.back().lamps != tl.entries.front().lamps) {
        auto next = std::find_if(ch.begin(), ch.end(), [&](const LampState& s) {
            return s.t > t0 + cycle - kEarly && s.lamps == tl.entries.front().lamps;
        });
        ASSERT_NE(next, ch.end()) << describe(ch);
        EXPECT_NEAR(next->t - t0, cycle + kCyclePause + 0.04, 0.07) << describe(ch);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, LampTimeline, ::testing::ValuesIn(timelines()),
                         [](const ::testing::TestParamInfo<Timeline>& i) {
                             return "Code" + std::to_string(i.param.code);
                         });

}  // namespace
}  // namespace display_test
