// Whole journeys of the remote on the virtual board, observed from outside: the decoded 433 MHz frames, the
// board log (lamps, tones) and the serial port.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "vboard/program.h"

namespace {

using vboard::readFile;
using vboard::runProgram;
using vboard::TempDir;
using vboard::writeFile;

struct Frame {
    double t = 0;
    std::string bytes, id;
    int code = 0;
    bool night = false;
};

// One value of a JSON line of the frame log: the text after "<key>": up to the next comma or brace.
std::string field(const std::string& line, const std::string& key) {
    const auto at = line.find("\"" + key + "\":");
    if (at == std::string::npos) return {};
    const auto from = at + key.size() + 3;
    std::string value = line.substr(from, line.find_first_of(",}", from) - from);
    if (!value.empty() && value.front() == '"') value = value.substr(1, value.size() - 2);
    return value;
}

std::vector<Frame> parseFrames(const std::string& text) {
    std::vector<Frame> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (field(line, "bytes").empty()) continue;
        Frame f;
        f.t = std::stod(field(line, "t"));
        f.bytes = field(line, "bytes");
        f.id = field(line, "id");
        f.code = std::stoi(field(line, "code"));
        f.night = field(line, "night") == "true";
        out.push_back(f);
    }
    return out;
}

// A transmission: frames that follow each other within 70 ms.
struct Burst {
    double t;
    int code;
    bool night;
    int frames;
};

std::vector<Burst> bursts(const std::vector<Frame>& frames) {
    std::vector<Burst> out;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        if (i > 0 && f.t - frames[i - 1].t < 0.070 && f.bytes == frames[i - 1].bytes) {
            out.back().frames++;
            continue;
        }
        out.push_back({f.t, f.code, f.night, 1});
    }
    return out;
}

// Board-log events "<seconds> <text>" whose text starts with `prefix`.
std::vector<std::pair<double, std::string>> events(const std::string& log, const std::string& prefix) {
    std::vector<std::pair<double, std::string>> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        double t;
        int n = 0;
        if (std::sscanf(line.c_str(), " %lf %n", &t, &n) == 1 &&
            line.compare(static_cast<std::size_t>(n), prefix.size(), prefix) == 0)
            out.emplace_back(t, line.substr(static_cast<std::size_t>(n)));
    }
    return out;
}

// Lengths of the on phases of a lamp whose log lines are "<name> on" / "<name> off", from `from` to `to`.
std::vector<double> onPhases(const std::string& log, const std::string& name, double from, double to) {
    std::vector<double> out;
    double on = -1;
    for (auto& [t, text] : events(log, name)) {
        if (t < from || t > to) continue;
        if (text == name + " on") on = t;
        if (text == name + " off" && on >= 0) {
            out.push_back(t - on);
            on = -1;
        }
    }
    return out;
}

struct Outcome {
    std::string board, serial;
    std::vector<Frame> frames;
};

Outcome runScenario(const std::string& script, double until) {
    TempDir dir;
    writeFile(dir.path("script.txt"), script);
    auto r = runProgram(T60_APP_PATH, {"--script", dir.path("script.txt"), "--until", std::to_string(until),
                                       "--rf-log", dir.path("rf.jsonl"), "--serial-log",
                                       dir.path("serial.log"), "--board-log", dir.path("board.log"), "--nor",
                                       dir.path("nor.bin"), "--uid", "010204080000000000000000"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return {readFile(dir.path("board.log")), readFile(dir.path("serial.log")),
            parseFrames(readFile(dir.path("rf.jsonl")))};
}

const char* kStart = "0 press POWER\n1 release POWER\n3 tap POWER\n";
// Before the kernel starts, the LCD panel is powered, reset and set up: the tasks start this much later.
constexpr double kPanelStartUp = 1.17;
// The LED task runs below the graphics task, which may be refreshing the panel when a pattern step is due (a
// whole screen takes the chip about 65 ms, at a rebuild of the mode screen): a step may come this much late.
constexpr double kLedLatency = 0.05;

int next(int s) {
    return s >= 15 ? 1 : (s + 1 == 2 ? 3 : s + 1);
}

TEST(RemoteJourney, KeysBecomeFiveFrameTransmissionsOfTheNewMode) {
    Outcome run =
        runScenario(std::string(kStart) + "7 tap DAY\n9 tap NEXT\n11 tap NIGHT\n13 tap CRUISE\n", 15);
    std::vector<Burst> b = bursts(run.frames);
    ASSERT_EQ(b.size(), 6u) << run.board;
    for (const Frame& f : run.frames) EXPECT_EQ(f.id, "0F0000");
    for (const Burst& x : b) EXPECT_EQ(x.frames, 5);
    // The power tap switches the light bar on in the saved mode; then the power-on frame at second 5.
    int saved = b[0].code;
    EXPECT_GE(saved, 1);
    EXPECT_LE(saved, 18);
    EXPECT_NEAR(b[0].t, 3.0 + 0.1 + 0.3, 0.15);  // the release, the RF task's pick-up and its 300 ms wait
    EXPECT_EQ(b[1].code, 85);
    EXPECT_EQ(b[2].code, saved);
    EXPECT_FALSE(b[2].night);
    EXPECT_EQ(b[3].code, next(saved));
    EXPECT_FALSE(b[3].night);
    EXPECT_EQ(b[4].code, next(saved));
    EXPECT_EQ(b[4].night, next(saved) <= 15);
    EXPECT_EQ(b[5].code, 11);
    EXPECT_TRUE(b[5].night);
    // Frames of one transmission follow each other every 121 or 122 ticks of 500 us.
    for (std::size_t i = 1; i < 5; ++i) {
        double gap = run.frames[i].t - run.frames[i - 1].t;
        EXPECT_TRUE(std::fabs(gap - 0.0605) < 1e-4 || std::fabs(gap - 0.061) < 1e-4) << gap;
    }
}

TEST(RemoteJourney, EachKeyDownBeepsOnceForAbout100msAt1kHz) {
    Outcome run =
        runScenario(std::string(kStart) + "7 tap DAY\n9 tap NEXT\n11 press NEXT\n14 release NEXT\n", 16);
    auto on = events(run.board, "tone on");
    auto off = events(run.board, "tone off");
    ASSERT_EQ(on.size(), off.size());
    std::vector<double> keyTones;
    for (std::size_t i = 0; i < on.size(); ++i) {
        EXPECT_EQ(on[i].second, "tone on 1000 Hz");
        if (on[i].first > 2) keyTones.push_back(off[i].first - on[i].first);
    }
    ASSERT_EQ(keyTones.size(), 4u) << run.board;  // power, DAY, NEXT, NEXT held: one tone each
    for (double d : keyTones) EXPECT_NEAR(d, 0.1, 0.005);
}

TEST(RemoteJourney, SosPlaysTheMorseCycleAndSendsSos) {
    Outcome run = runScenario(std::string(kStart) + "6 press SOS\n9 release SOS\n", 22);
    std::vector<Burst> b = bursts(run.frames);
    bool sos = false;
    for (const Burst& x : b) sos = sos || x.code == 16;
    EXPECT_TRUE(sos);
    // A whole cycle: S (3 x 200 ms), O (3 x 400 ms), S, then a 2 s pause; it repeats every 6.6 s. A cycle
    // starts with the first flash after the long pause.
    auto lamp = events(run.board, "SOS lamp");
    double cycle = -1;
    for (std::size_t i = 1; i < lamp.size() && cycle < 0; ++i)
        if (lamp[i].second == "SOS lamp on" && lamp[i - 1].second == "SOS lamp off" &&
            lamp[i].first - lamp[i - 1].first > 1.9)
            cycle = lamp[i].first;
    ASSERT_GT(cycle, 0);
    std::vector<double> phases = onPhases(run.board, "SOS lamp", cycle - 1e-6, cycle + 6.6 - 1e-3);
    std::vector<double> expected = {0.2, 0.2, 0.2, 0.4, 0.4, 0.4, 0.2, 0.2, 0.2};
    ASSERT_EQ(phases.size(), expected.size()) << run.board;
    for (std::size_t i = 0; i < phases.size(); ++i) EXPECT_NEAR(phases[i], expected[i], kLedLatency) << i;
    auto next = events(run.board, "SOS lamp on");
    bool repeats = false;
    for (auto& [t, text] : next) repeats = repeats || std::fabs(t - (cycle + 6.6)) < kLedLatency;
    EXPECT_TRUE(repeats);
}

TEST(RemoteJourney, TorchShinesSteadilyAndTheTestLampBlinksAt1Hz) {
    Outcome run = runScenario(std::string(kStart) + "6 tap SOS\n9 tap SOS\n11 tap DIY3\n16 tap DIY3\n", 18);
    std::vector<double> torch = onPhases(run.board, "SOS lamp", 5, 10);
    ASSERT_EQ(torch.size(), 1u) << run.board;
    EXPECT_NEAR(torch[0], 3.0, 0.6);  // from one tap to the next, give or take a lamp step
    std::vector<double> blink = onPhases(run.board, "SOS lamp", 11, 16);
    ASSERT_GE(blink.size(), 4u);
    for (double d : blink) EXPECT_NEAR(d, 0.5, 0.002);
    auto ons = events(run.board, "SOS lamp on");
    std::vector<double> starts;
    for (auto& [t, text] : ons)
        if (t > 11 && t < 16) starts.push_back(t);
    for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_NEAR(starts[i] - starts[i - 1], 1.0, 0.002);
    EXPECT_TRUE(onPhases(run.board, "SOS lamp", 17, 18).empty());
}

TEST(RemoteJourney, DimsAfter30sAndPowersOffAfter120sWithoutKeys) {
    Outcome run = runScenario(kStart, 140);
    auto dim = events(run.board, "key back-light off");
    ASSERT_FALSE(dim.empty()) << run.board;
    EXPECT_NEAR(dim[0].first, 3.1 + 30.0, 0.05);
    auto stop = events(run.board, "stop: power off");
    ASSERT_EQ(stop.size(), 1u) << run.board;
    // 120 s after the last key, the record is saved and the unit waits 2.4 s before it lets go of its supply.
    EXPECT_GT(stop[0].first, 3.1 + 120.0 + 2.4);
    EXPECT_LT(stop[0].first, 3.1 + 120.0 + 2.4 + 1.5);
    EXPECT_NE(run.serial.find("Long time no key,turn off..."), std::string::npos);
    // No frame tells the light bar: it keeps its mode.
    for (const Frame& f : run.frames) EXPECT_LT(f.t, 10);
}

TEST(RemoteJourney, PowerKeyHeldAfterTenSecondsSendsPowerOffAndSwitchesTheUnitOff) {
    Outcome run = runScenario(std::string(kStart) + "12 press POWER\n15 release POWER\n", 25);
    std::vector<Burst> b = bursts(run.frames);
    std::vector<double> offTimes;
    for (const Burst& x : b)
        if (x.code == 170) offTimes.push_back(x.t);
    // Requested four times 800 ms apart from the long press (about 2 s after the key-down); the last may be
    // cut short by the power-off itself.
    ASSERT_GE(offTimes.size(), 3u) << run.board;
    ASSERT_LE(offTimes.size(), 4u);
    EXPECT_NEAR(offTimes[0], 12.1 + 2.0 + 0.4, 0.15);
    for (std::size_t i = 1; i < offTimes.size(); ++i) EXPECT_NEAR(offTimes[i] - offTimes[i - 1], 0.8, 0.11);
    auto stop = events(run.board, "stop: power off");
    ASSERT_EQ(stop.size(), 1u) << run.board;
    EXPECT_GT(stop[0].first, 12.1 + 2.0 + 2.4);
    EXPECT_NE(run.serial.find("Power key turn off..."), std::string::npos);
}

TEST(RemoteJourney, PowerKeyHeldWithinTenSecondsKeepsTheUnitOnAndItsReleaseSwitchesTheLightBarOff) {
    Outcome run = runScenario(std::string(kStart) + "5.5 press POWER\n8.5 release POWER\n", 12);
    EXPECT_TRUE(events(run.board, "stop:").empty()) << run.board;
    std::vector<Burst> b = bursts(run.frames);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.back().code, 17);
    EXPECT_GT(b.back().t, 8.5);
}

TEST(RemoteJourney, AfterAnAutomaticPowerOffTheNextRunResendsTheModeAtSeconds147) {
    Outcome run = runScenario(std::string(kStart) + "7 tap NEXT\n200 press POWER\n201 release POWER\n", 212);
    std::vector<Burst> b = bursts(run.frames);
    int mode = -1;
    std::vector<double> resent;
    for (const Burst& x : b) {
        if (x.t < 100) mode = x.code == 85 ? mode : x.code;
        if (x.t > 200 && x.code == mode) resent.push_back(x.t - 200);
    }
    ASSERT_EQ(resent.size(), 3u) << run.board;
    // Requested by the once-a-second monitor; sent after the RF task's pick-up and wait.
    EXPECT_NEAR(resent[0], kPanelStartUp + 1.0 + 0.35, 0.2);
    EXPECT_NEAR(resent[1], kPanelStartUp + 4.0 + 0.35, 0.2);
    EXPECT_NEAR(resent[2], kPanelStartUp + 7.0 + 0.35, 0.2);
}

TEST(RemoteJourney, AfterAPowerKeyPowerOffThePowerTapRestoresTheModeShownBefore) {
    Outcome run = runScenario(std::string(kStart) +
                                  "7 tap NEXT\n12 press POWER\n15 release POWER\n"
                                  "20 press POWER\n21 release POWER\n23 tap POWER\n",
                              25);
    std::vector<Burst> b = bursts(run.frames);
    int shown = -1;
    for (const Burst& x : b)
        if (x.t > 7 && x.t < 8) shown = x.code;
    ASSERT_GT(shown, 0) << run.board;
    ASSERT_FALSE(b.empty());
    EXPECT_GT(b.back().t, 23);
    EXPECT_EQ(b.back().code, shown);
}

TEST(RemoteJourney, ASecondKeyWhileTheFirstIsOnTheAirFollowsItsTransmission) {
    Outcome run = runScenario(std::string(kStart) + "7.0 tap NEXT\n7.5 tap NEXT\n", 10);
    std::vector<Burst> b = bursts(run.frames);
    ASSERT_EQ(b.size(), 4u) << run.board;
    for (const Burst& x : b) EXPECT_EQ(x.frames, 5);
    int saved = b[0].code;
    EXPECT_EQ(b[1].code, 85);
    EXPECT_EQ(b[2].code, next(saved));
    EXPECT_EQ(b[3].code, next(next(saved)));
    EXPECT_GT(b[3].t, b[2].t + 4 * 0.061);  // after the first transmission's fifth frame
    EXPECT_LT(b[3].t, 7.5 + 0.1 + 0.3 + 0.1);
}

// A key around second 5, when the power-on frame is due: both go out, and the light bar is left in the mode
// the screen shows.
class KeyNearThePowerOnFrame : public ::testing::TestWithParam<double> {};

TEST_P(KeyNearThePowerOnFrame, LosesNeitherAndTheModeGoesOutLast) {
    Outcome run = runScenario(std::string(kStart) + std::to_string(GetParam()) + " tap NEXT\n", 9.2);
    std::vector<Burst> b = bursts(run.frames);
    ASSERT_GE(b.size(), 3u) << run.board;
    int saved = b[0].code;
    int powerOn = 0, mode = 0;
    for (const Burst& x : b) {
        EXPECT_EQ(x.frames, 5);
        powerOn += x.code == 85;
        mode += x.code == next(saved) && x.t > GetParam();
    }
    EXPECT_EQ(powerOn, 1);
    EXPECT_GE(mode, 1);
    EXPECT_EQ(b.back().code, next(saved));
}

// The power-on frame is due at second 5 of the kernel's run, after the panel's set-up.
INSTANTIATE_TEST_SUITE_P(KeyTimes, KeyNearThePowerOnFrame,
                         ::testing::Values(4.5 + kPanelStartUp, 4.9 + kPanelStartUp, 5.05 + kPanelStartUp,
                                           5.2 + kPanelStartUp, 5.5 + kPanelStartUp));

TEST(RemoteJourney, SwitchedOffOnThePowerOnTextTheFirstPowerTapSwitchesTheLightBarOnInCruise2) {
    // From an erased record the unit starts on the power-on text; a long press switches it off there.
    Outcome run = runScenario(std::string("0 press POWER\n1 release POWER\n12 press POWER\n15 release POWER\n"
                                          "20 press POWER\n21 release POWER\n23 tap POWER\n27.5 tap NEXT\n"),
                              29.5);
    std::vector<Burst> b = bursts(run.frames);
    std::vector<int> after;
    for (const Burst& x : b)
        if (x.t > 23 && x.code != 85) after.push_back(x.code);
    EXPECT_EQ(after, (std::vector<int>{12, 13})) << run.board;
}

TEST(RemoteJourney, TheCarrierIsWrittenAsOokPulseData) {
    TempDir dir;
    writeFile(dir.path("script.txt"), std::string(kStart));
    auto r = runProgram(T60_APP_PATH, {"--script", dir.path("script.txt"), "--until", "4.5", "--quiet",
                                       "--rf-pulses", dir.path("rf.ook"), "--nor", dir.path("nor.bin")});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string ook = readFile(dir.path("rf.ook"));
    EXPECT_EQ(ook.rfind(";pulse data\n;version 1\n;timescale 1us\n", 0), 0u) << ook;
    // One package for the five frames of the power tap: 33 pulses each (32 bits and the trailing pulse).
    EXPECT_NE(ook.find(";ook 165 pulses\n"), std::string::npos) << ook;
    EXPECT_NE(ook.find("\n;end\n"), std::string::npos);
}

}  // namespace
