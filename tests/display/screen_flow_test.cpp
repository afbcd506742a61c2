// The screen flow seen on the panel: the start screen's logo fading in and the four-cycle start sequence, the
// stop screen's good-bye fading out (alone, and as the power key switches the unit off), a key cutting the
// SOS cycle short, and the worst case of the graphics heap (72 lamp pictures at once).
//
// Every display cycle's object work and every refresh of the panel take turns (the graphics library serves
// one task at a time), so a fade step lasts its own wait plus the refresh of the picture it changed: the
// logo's 54 steps of 50 ms show on the panel one by one, about 95 ms apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "UserGlobals.h"
#include "display_run.h"
#include "lvgl.h"

namespace display_test {
namespace {

using vboard::t60::Key;

constexpr std::uint32_t kAll = 0x3FFFF;

// Brightness of a grey over black: its three channels on one scale (0 to 126).
int brightness(std::uint16_t c) {
    return 2 * (c >> 11) + ((c >> 5) & 0x3F) + 2 * (c & 0x1F);
}

// The lamp states that held at least `ms` (a flush in progress shows some lamps of a change and not others).
std::vector<LampState> settled(const std::vector<LampState>& changes, double ms = 10) {
    std::vector<LampState> out;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const double until = i + 1 < changes.size() ? changes[i + 1].t : 1e9;
        if (until - changes[i].t < ms / 1000) continue;
        if (out.empty() || out.back().lamps != changes[i].lamps) out.push_back(changes[i]);
    }
    return out;
}

std::vector<LampState> after(const std::vector<LampState>& states, double t) {
    std::vector<LampState> out;
    for (const auto& s : states)
        if (s.t > t) out.push_back(s);
    return out;
}

// The moments the glass went dark after `t`.
std::vector<double> darkAfter(const DisplayResult& r, double t) {
    std::vector<double> out;
    for (auto [at, lit] : r.lit)
        if (at > t && !lit) out.push_back(at);
    return out;
}

bool poweredOff(const DisplayResult& r) {
    return r.stopped == "power off";
}

TEST(StartScreen, LogoFadesInThenFourFlashesThenTheSavedMode) {
    DisplayRun run;
    run.record = startScreenRecord(5);
    run.lampSampleMs = 5;
    run.pixels = {{100, 95}};  // in the word-mark's white letters (red 0xF0)
    run.until = 9.5;
    const DisplayResult r = runDisplay(run);
    auto lit = std::find_if(r.lit.begin(), r.lit.end(), [](const auto& l) { return l.second; });
    ASSERT_NE(lit, r.lit.end());
    const double backLightOn = lit->first;  // the start screen lights the panel as its fade begins

    // The logo only brightens, up to opacity 159 of 255 (never fully opaque), then goes.
    std::vector<std::pair<double, int>> red;
    for (const auto& p : r.pixels) red.push_back({p.t, p.colours[0] >> 11});
    auto top = std::max_element(red.begin(), red.end(), [](auto& a, auto& b) { return a.second < b.second; });
    ASSERT_NE(top, red.end());
    EXPECT_NEAR(top->second, (0xF0 >> 3) * 159.0 / 255, 1.0);
    auto gone = std::find_if(top, red.end(), [&](const auto& s) { return s.second < top->second; });
    ASSERT_NE(gone, red.end()) << "the logo goes";
    for (auto it = red.begin(); it + 1 != gone; ++it)
        EXPECT_LE(it->second, (it + 1)->second) << "only brighter";
    // 54 steps of at least 50 ms, each shown before the next (the whole logo is refreshed each time), then
    // 100 ms at the last step.
    const double fade = gone->first - backLightOn;
    EXPECT_GT(fade, 54 * 0.050 + 0.1);
    EXPECT_LT(fade, 54 * 0.125);
    EXPECT_NEAR(gone->first - top->first, 0.05 + 0.1 + 0.065, 0.1) << "the last step held 100 ms";
    std::cout << "display.logo_fade_s " << fade << "\n";

    // Mode 1 with four flashes of all lamps 400 ms apart, then the saved mode (its left half first). The
    // first flash comes with the whole new screen, so it shows up to a full refresh (65 ms) late.
    const std::vector<LampState> lamps = after(settled(r.lamps), gone->first);
    ASSERT_GE(lamps.size(), 9u);
    for (int flash = 0; flash < 4; ++flash) {
        EXPECT_EQ(lamps[2 * flash].lamps, kAll) << flash;
        EXPECT_EQ(lamps[2 * flash + 1].lamps, 0u) << flash;
        const double lit = lamps[2 * flash + 1].t - lamps[2 * flash].t;
        EXPECT_GT(lit, flash == 0 ? 0.12 : 0.16) << flash;
        EXPECT_LT(lit, 0.24) << flash;
        if (flash > 0) {
            EXPECT_NEAR(lamps[2 * flash].t - lamps[2 * flash - 2].t, 0.4, 0.07) << flash;
        }
    }
    EXPECT_EQ(lamps[8].lamps, 0x3C01Fu);
    EXPECT_NEAR(lamps[8].t - lamps[6].t, 0.4 + 0.02 + 0.065, 0.07)
        << "the saved mode follows in the next cycle";
}

// The good-bye words at opacity 170 over black, held a second, then darker every 30 ms and a little more.
struct GoodBye {
    double shown = -1;                          // the words appeared
    std::vector<std::pair<double, int>> steps;  // the fade's steps: time, brightness
};

GoodBye goodBye(const DisplayResult& r, double from) {
    GoodBye g;
    std::vector<std::pair<double, int>> seen;
    for (const auto& p : r.pixels)
        if (p.t > from) seen.push_back({p.t, brightness(p.colours[0])});
    const int grey = 0xB4 * 170 / 255;
    const int held = 4 * (grey >> 3) + (grey >> 2);
    auto shown =
        std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return std::abs(s.second - held) <= 3; });
    if (shown == seen.end()) return g;
    g.shown = shown->first;
    // Until the back-light goes off.
    const std::vector<double> dark = darkAfter(r, g.shown);
    const double end = dark.empty() ? 1e9 : dark.front();
    for (auto it = shown + 1; it != seen.end() && it->first < end && it->second < (it - 1)->second; ++it)
        g.steps.push_back(*it);
    return g;
}

void expectHeldThenFading(const GoodBye& g) {
    ASSERT_GT(g.shown, 0) << "the good-bye words at opacity 170";
    ASSERT_GT(g.steps.size(), 5u);
    EXPECT_NEAR(g.steps.front().first - g.shown, 1.0, 0.05) << "held for a second";
    for (std::size_t i = 1; i < g.steps.size(); ++i)
        EXPECT_GE(g.steps[i].first - g.steps[i - 1].first, 0.025);
}

TEST(StopScreen, HoldsFadesPausesThenTheBackLightGoes) {
    // The stop screen alone: the unit told it is being switched off, with nobody cutting its power.
    DisplayRun run;
    run.record = recordInMode(11);
    run.lampSampleMs = 5;
    run.pixels = {{110, 88}};  // in the first letter of GOOD BYE
    const double told = 3.0;
    run.inputs = {{told, [](vboard::t60::Board&) {
                       PowerKeyStatus = 2;
                       ScreenStatus = eFLASH_MODE_0_START;
                   }}};
    run.until = told + 4.5;
    run.summary = [] { return std::to_string(PowerKeyStatus); };
    const DisplayResult r = runDisplay(run);
    const GoodBye g = goodBye(r, told);
    expectHeldThenFading(g);
    EXPECT_LE(g.steps.back().second, 2) << "faded out (opacity 4 of 255)";
    // 53 steps from 160 down to 4 (each at least 30 ms), half a second more, then the back-light goes off.
    const std::vector<double> dark = darkAfter(r, told);
    ASSERT_FALSE(dark.empty()) << "back-light off";
    const double fadeStart = g.steps.front().first;
    EXPECT_GT(dark[0] - fadeStart, 53 * 0.030 + 0.5 - 0.03);
    EXPECT_LT(dark[0] - fadeStart, 53 * 0.050 + 0.5);
    EXPECT_GE(dark[0] - g.steps.back().first, 0.5) << "the half second at the end";
    EXPECT_EQ(r.summary, "3") << "PowerKeyStatus: the stop screen has ended";
    std::cout << "display.goodbye_fade_s " << dark[0] - fadeStart << "\n";
}

// A long press of the power key: the good-bye is shown, and 2.4 s later the unit lets go of its supply. The
// stop screen's fade is longer than that, so the picture is still faintly there; the panel goes dark with the
// power-off, also while the key is still held and the unit stays powered.
struct PowerOffCase {
    const char* name;
    double release;  // when the power key is let go (pressed at 12 s)
};

class PowerKeyPowerOff : public ::testing::TestWithParam<PowerOffCase> {};

TEST_P(PowerKeyPowerOff, GoodByeFadesAndThePanelGoesDark) {
    DisplayRun run;
    run.record = recordInMode(3);
    run.lampSampleMs = 5;
    run.pixels = {{110, 88}};
    const double pressed = 12.0, release = GetParam().release;
    run.inputs = {{pressed, [](vboard::t60::Board& b) { b.setKey(Key::Power, true); }},
                  {release, [](vboard::t60::Board& b) { b.setKey(Key::Power, false); }}};
    run.until = 17.5;
    const DisplayResult r = runDisplay(run);
    const GoodBye g = goodBye(r, pressed);
    expectHeldThenFading(g);
    // The long press is taken 2 s after the key-down; the words come with the next display cycle.
    EXPECT_NEAR(g.shown - pressed, 2.0 + 0.1, 0.15);
    const std::vector<double> dark = darkAfter(r, g.shown);
    ASSERT_EQ(dark.size(), 1u) << "dark at the power-off, and it stays dark";
    EXPECT_NEAR(dark[0] - g.shown, 2.4, 0.15);
    EXPECT_GT(g.steps.back().second, 0) << "the fade had not ended";
    EXPECT_EQ(poweredOff(r), release < 17) << "the unit keeps its supply while the key is held";
}

INSTANTIATE_TEST_SUITE_P(Release, PowerKeyPowerOff,
                         ::testing::Values(PowerOffCase{"DuringTheFade", 15.0}, PowerOffCase{"Never", 99.0}),
                         [](const auto& i) { return std::string(i.param.name); });

// The automatic power-off: the unit is switching off (PowerKeyStatus 2) but the screen code stays a mode. The
// display cycles no longer build a mode screen, and no lamp pictures pile up without one.
TEST(AutomaticPowerOff, LeavesNoLampPicturesBehind) {
    auto run = [](bool switchingOff) {
        DisplayRun r;
        r.record = recordInMode(11);  // cruise 1: 18 lamps every 220 ms, never put out
        if (switchingOff) r.inputs = {{3.0, [](vboard::t60::Board&) { PowerKeyStatus = 2; }}};
        r.until = 5.0;
        r.summary = [] {
            lv_mem_monitor_t heap;
            lv_mem_monitor(&heap);
            return std::to_string(heap.used_size);
        };
        return std::stoul(runDisplay(r).summary);
    };
    const unsigned long shown = run(false), switchingOff = run(true);
    EXPECT_LT(switchingOff, shown) << "less than one mode screen with its lamps";
}

TEST(SosCycle, AKeyCutsItShortAndTheNewModeFollows) {
    DisplayRun run;
    run.record = recordInMode(16);
    run.lampSampleMs = 2;
    run.until = 10;
    // First find a cycle's start (the first flash after the 2 s pause), then press NEXT in the dark pause
    // after its third flash (1000 to 1500 ms) and hold it a while (its release is a redraw of its own).
    DisplayResult r = runDisplay(run);
    const auto sos = settled(r.lamps);
    double t0 = -1;
    for (std::size_t i = 1; i < sos.size() && t0 < 0; ++i)
        if (sos[i].lamps == kAll && sos[i].t - sos[i - 1].t > 1.9) t0 = sos[i].t;
    ASSERT_GT(t0, 0);
    const double pressed = t0 + 1.1;
    run.until = pressed + 1.3;
    run.inputs = {{pressed, [](vboard::t60::Board& b) { b.setKey(Key::Next, true); }},
                  {pressed + 1.2, [](vboard::t60::Board& b) { b.setKey(Key::Next, false); }}};
    r = runDisplay(run);
    const std::vector<LampState> lamps = after(settled(r.lamps), pressed);
    ASSERT_GE(lamps.size(), 4u);
    // The key-down comes two scans after the press; the SOS cycle ends at once, and about 20 ms later the
    // new mode's screen is built with its first lamps, on the panel after one full refresh. The SOS program
    // would have flashed again (400 ms long) only at +1.5 s.
    EXPECT_EQ(lamps[0].lamps, kAll);
    EXPECT_GT(lamps[0].t - pressed, 0.02 + 0.02 + 0.03);
    EXPECT_LT(lamps[0].t - pressed, 0.03 + 0.02 + 0.065 + 0.05);
    // Single flash: 200 ms on, 200 ms off, again after the 20 ms pause.
    EXPECT_EQ(lamps[1].lamps, 0u);
    EXPECT_GT(lamps[1].t - lamps[0].t, 0.12);
    EXPECT_LT(lamps[1].t - lamps[0].t, 0.24);
    EXPECT_EQ(lamps[2].lamps, kAll);
    EXPECT_NEAR(lamps[2].t - lamps[0].t, 0.42, 0.05);
}

TEST(GraphicsHeap, HoldsTheWorstCaseOf72LampPictures) {
    // A key during the first flash after the start screen leaves 72 lamp pictures at once; against the same
    // start without a key (18 at most).
    const DisplayResult plain = runDisplay(startScreenRun(false)), worst = runDisplay(startScreenRun(true));
    ASSERT_EQ(worst.heapTotal, LV_MEM_SIZE);
    EXPECT_LE(worst.heapPeak, worst.heapTotal);
    // 54 more pictures, each an object of some tens of bytes.
    EXPECT_GT(worst.heapPeak, plain.heapPeak + 54 * 32) << "72 pictures were alive at once";
    // All of them were made and drawn: the lamps stayed lit until the saved mode's screen replaced them.
    const std::vector<LampState> lamps = settled(worst.lamps);
    auto first = std::find_if(lamps.begin(), lamps.end(), [](const LampState& s) { return s.lamps == kAll; });
    ASSERT_NE(first, lamps.end());
    ASSERT_NE(first + 1, lamps.end());
    EXPECT_EQ((first + 1)->lamps, 0x3C01Fu) << "mode 5's first flash";
    std::cout << "display.heap_peak_bytes " << worst.heapPeak << " of " << worst.heapTotal
              << " (without the key " << plain.heapPeak << ")\n";
    RecordProperty("heap_peak_bytes", static_cast<int>(worst.heapPeak));
}

}  // namespace
}  // namespace display_test
