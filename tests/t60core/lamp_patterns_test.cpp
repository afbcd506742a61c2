// The SOS lamp driven by the LED task, as the board sees the lamp: the torch stays lit, the test lamp blinks
// at 1 Hz, SOS flashes three short, three long, three short every 6.6 s.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "in_order.h"
#include "vboard/program.h"

namespace {

using vboard::runFirmware;
using Phases = std::vector<std::pair<double, double>>;  // (lit, dark) in seconds

// The lamp's lit and dark phases, from its switching in the board log.
Phases lampPhases(const vboard::FirmwareRun& run) {
    std::vector<std::pair<double, bool>> edges;
    for (const auto& e : run.board) {
        if (e.text == "SOS lamp on") edges.push_back({e.time, true});
        if (e.text == "SOS lamp off") edges.push_back({e.time, false});
    }
    Phases phases;
    for (std::size_t i = 0; i + 2 < edges.size(); i++)
        if (edges[i].second && !edges[i + 1].second && edges[i + 2].second)
            phases.push_back({edges[i + 1].first - edges[i].first, edges[i + 2].first - edges[i + 1].first});
    return phases;
}

// The LED task runs below the graphics task, which may be refreshing the panel when a pattern step is due (a
// whole screen takes the chip about 65 ms, at a rebuild of the mode screen): a step may come this much late.
constexpr double kLedLatency = 0.05;

// True when `pattern` occurs in `phases`, timed within the LED task's latency.
bool contains(const Phases& phases, const Phases& pattern) {
    for (std::size_t start = 0; start + pattern.size() <= phases.size(); start++) {
        bool match = true;
        for (std::size_t i = 0; i < pattern.size() && match; i++)
            match = std::fabs(phases[start + i].first - pattern[i].first) < kLedLatency &&
                    std::fabs(phases[start + i].second - pattern[i].second) < kLedLatency;
        if (match) return true;
    }
    return false;
}

struct LampCase {
    const char* name;
    const char* scenario;
    double until;
    Phases pattern;  // empty: lit for good once switched on
};

class LampPattern : public ::testing::TestWithParam<LampCase> {};

TEST_P(LampPattern, FollowsTheLampFlags) {
    const LampCase& c = GetParam();
    const auto run = runFirmware(T60_APP_PATH, {{"--until", std::to_string(c.until)}, c.scenario, {}});
    ASSERT_EQ(run.exitCode, 0);
    if (c.pattern.empty()) {
        EXPECT_GT(run.timeOf("SOS lamp on"), 0);
        EXPECT_EQ(run.timeOf("SOS lamp off"), -1);
    } else {
        EXPECT_TRUE(contains(lampPhases(run), c.pattern));
    }
}

const Phases kSos = {{0.2, 0.2}, {0.2, 0.2}, {0.2, 0.5}, {0.4, 0.2}, {0.4, 0.2},
                     {0.4, 0.5}, {0.2, 0.2}, {0.2, 0.2}, {0.2, 2.0}, {0.2, 0.2}};

INSTANTIATE_TEST_SUITE_P(Flags, LampPattern,
                         ::testing::Values(LampCase{"torch", "0 tap POWER 1\n3 tap SOS\n", 8, {}},
                                           LampCase{"test_lamp",
                                                    "0 tap POWER 1\n3 tap POWER 0.2\n5 tap DIY3\n",
                                                    10,
                                                    {{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}}},
                                           LampCase{"sos", "0 tap POWER 1\n3 tap SOS 2.5\n", 20, kSos}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
