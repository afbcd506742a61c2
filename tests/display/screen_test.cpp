// The screens as the panel shows them, compared with reference pictures of their areas: the mode texts, the
// status row (day or night, battery, charging, SOS and torch), the light-bar texts, the DIY and upload texts;
// and codes the display ignores.
//
// To renew the references on purpose (after a deliberate change of a screen), look at the new pictures first:
//   DISPLAY_RENEW_REFERENCES=1 build/host/tests/display/display_screen_tests
// A failing comparison leaves the panel's picture in build/host/tests/display/actual/.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "UserGlobals.h"
#include "display_run.h"
#include "gui_app.h"
#include "vboard/runner.h"

int firmware_main();
extern "C" void SystemInit();

namespace display_test {
namespace {

struct Area {
    int x, y, w, h;
};
constexpr Area kStatusRow{0, 0, 320, 44};
constexpr Area kTextPanel{0, 188, 320, 52};
constexpr Area kWholeScreen{0, 0, 320, 240};

vboard::RgbPicture crop(const vboard::RgbPicture& p, Area a) {
    vboard::RgbPicture out{a.w, a.h, {}};
    for (int y = a.y; y < a.y + a.h; ++y)
        for (int x = a.x; x < a.x + a.w; ++x)
            for (int c = 0; c < 3; ++c)
                out.rgb.push_back(p.rgb[3 * (static_cast<std::size_t>(y) * p.width + x) + c]);
    return out;
}

// Pixels that differ by more than a step of the panel's colour depth.
int differences(const vboard::RgbPicture& a, const vboard::RgbPicture& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3)
        for (int c = 0; c < 3; ++c)
            if (std::abs(a.rgb[i + c] - b.rgb[i + c]) > 4) {
                ++n;
                break;
            }
    return n;
}

void expectLooksLike(const vboard::RgbPicture& screen, Area area, const std::string& name) {
    const vboard::RgbPicture actual = crop(screen, area);
    const std::string reference = std::string(DISPLAY_REFERENCE_DIR) + "/" + name + ".png";
    if (std::getenv("DISPLAY_RENEW_REFERENCES")) {
        ASSERT_EQ(vboard::writePng(reference, actual), "");
        return;
    }
    vboard::RgbPicture expected;
    ASSERT_EQ(vboard::readPng(reference, expected), "") << "no reference picture " << reference;
    const int diff = differences(actual, expected);
    if (diff != 0) {
        ::mkdir("actual", 0755);
        vboard::writePng("actual/" + name + ".png", actual);
    }
    EXPECT_EQ(diff, 0) << name << ": the panel differs from " << reference << " (see actual/" << name
                       << ".png)";
}

using Inputs = std::vector<std::pair<double, std::function<void(vboard::t60::Board&)>>>;

// A key pressed at `at` and released `held` seconds later.
Inputs tap(vboard::t60::Key key, double at, double held = 0.1) {
    return {{at, [key](vboard::t60::Board& b) { b.setKey(key, true); }},
            {at + held, [key](vboard::t60::Board& b) { b.setKey(key, false); }}};
}

// The first tap of the power key switches the light bar on, the second off.
Inputs twoTaps(vboard::t60::Key key, double first, double second) {
    Inputs in = tap(key, first);
    for (auto& i : tap(key, second)) in.push_back(i);
    return in;
}

struct ScreenCase {
    const char* name;
    std::vector<std::uint8_t> record;
    Inputs inputs;
    double at;
    Area area;
};

std::vector<std::uint8_t> record(std::uint8_t mode, bool byDay, std::uint8_t diy1 = 9) {
    std::vector<std::uint8_t> r = recordInMode(mode, byDay);
    for (int i = 8; i < 12; ++i) r[i] = diy1;
    return r;
}

using vboard::t60::Key;

std::vector<ScreenCase> cases() {
    auto battery = [](double mv) { return [mv](vboard::t60::Board& b) { b.setBatteryMillivolts(mv); }; };
    auto charger = [](vboard::t60::Board& b) { b.setCharger(true); };
    return {
        {"mode_1_single", record(1, true), {}, 3.0, kTextPanel},
        {"mode_3_double", record(3, true), {}, 3.0, kTextPanel},
        {"mode_5_left_right", record(5, true), {}, 3.0, kTextPanel},
        {"mode_11_cruise1", record(11, true), {}, 3.0, kTextPanel},
        {"mode_12_cruise2", record(12, true), {}, 3.0, kTextPanel},
        {"mode_16_sos", record(16, true), {}, 3.0, kTextPanel},
        {"code_17_light_bar_off", record(3, true), twoTaps(Key::Power, 2.0, 3.0), 5.0, kTextPanel},
        {"code_18_power_on_text", {}, {}, 3.0, kTextPanel},
        {"status_day_full", record(3, true), {{0.0, battery(4100)}}, 7.0, kStatusRow},
        {"status_night_level_2", record(3, false), {{0.0, battery(3650)}}, 7.0, kStatusRow},
        {"status_empty_charging", record(3, true), {{0.0, battery(3000)}, {0.0, charger}}, 7.0, kStatusRow},
        {"status_torch", record(3, true), tap(Key::Sos, 2.0), 4.0, kStatusRow},
        {"status_sos", record(3, true), tap(Key::Sos, 2.0, 3.5), 7.0, kStatusRow},
        {"diy_help", record(3, true, 0), tap(Key::Diy1, 2.0), 4.0, kWholeScreen},
        {"diy_stored", record(3, true), tap(Key::Diy1, 2.0, 4.0), 5.5, kWholeScreen},
        {"upload", record(3, true), {{2.0, [](vboard::t60::Board&) { DispForIAP(); }}}, 3.0, kWholeScreen},
    };
}

class Screens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(Screens, LookLikeTheirReferences) {
    const ScreenCase& c = GetParam();
    DisplayRun run;
    run.record = c.record;
    run.inputs = c.inputs;
    run.pictures = {c.at};
    run.until = c.at + 0.01;
    const DisplayResult r = runDisplay(run);
    ASSERT_EQ(r.pictures.size(), 1u);
    expectLooksLike(r.pictures[0], c.area, c.name);
}

INSTANTIATE_TEST_SUITE_P(Display, Screens, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<ScreenCase>& i) {
                             return std::string(i.param.name);
                         });

// Codes without a screen of their own change nothing on the panel.
TEST(IgnoredCodes, LeaveThePanelAsItWas) {
    for (std::uint8_t code : {48, 85, 170}) {
        DisplayRun run;
        run.record = record(11, true);  // cruise 1: steady lamps, a cycle of 200 ms
        run.inputs = {{3.0, [code](vboard::t60::Board&) { ScreenStatus = code; }}};
        run.pictures = {3.5, 4.5};
        run.until = 4.6;
        const DisplayResult r = runDisplay(run);
        ASSERT_EQ(r.pictures.size(), 2u);
        EXPECT_EQ(differences(r.pictures[0], r.pictures[1]), 0) << "code " << int(code);
    }
}

// A saved code above 18 (a record written by another firmware, or damaged) is turned into the light-bar-off
// screen once at start-up, which brings the light bar back in its previous mode. The mode screens then follow
// the keys: nothing holds the screen at "turned off" while the keys go on choosing modes.
TEST(SavedCodeAbove18, TheModeScreensFollowTheKeys) {
    DisplayRun run;
    run.record = record(3, true);
    run.record[0] = run.record[1] = 40;
    run.inputs = tap(Key::Next, 4.0);
    run.pictures = {3.0, 6.0};
    run.lampSampleMs = 5;
    run.until = 6.01;
    const DisplayResult r = runDisplay(run);
    ASSERT_EQ(r.pictures.size(), 2u);
    expectLooksLike(r.pictures[0], kTextPanel, "mode_3_double");
    vboard::RgbPicture off;
    ASSERT_EQ(vboard::readPng(std::string(DISPLAY_REFERENCE_DIR) + "/code_17_light_bar_off.png", off), "");
    const vboard::RgbPicture next = crop(r.pictures[1], kTextPanel);
    EXPECT_GT(differences(next, off), 0) << "not the light-bar-off screen";
    EXPECT_GT(differences(next, crop(r.pictures[0], kTextPanel)), 0) << "the next mode's texts";
    EXPECT_TRUE(std::any_of(r.lamps.begin(), r.lamps.end(), [](const LampState& s) {
        return s.t > 4.2 && s.lamps != 0;
    })) << "its lamps flash";
}

// The runner as a tester uses it: a scenario with screenshot lines, the picture at the end and the animation.
// Cruise 1 and 2 are steady patterns, so the pictures' lamps do not depend on the moment within a cycle.
TEST(ScenarioPictures, ShowTheModeTheKeysChoseWithItsLamps) {
    char dirTemplate[] = "/tmp/display_pictures_XXXXXX";
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    std::vector<std::uint8_t> nor(2 * 1024 * 1024, 0xFF);
    const std::vector<std::uint8_t> rec = record(11, true);
    std::copy(rec.begin(), rec.end(), nor.begin() + 510 * 4096);
    {
        std::ofstream(dir + "/nor.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(nor.data()), static_cast<std::streamsize>(nor.size()));
        std::ofstream(dir + "/scenario.txt")
            << "0 press POWER\n1 release POWER\n3 screenshot " << dir
            << "/cruise1.png\n3.5 tap CRUISE\n5 screenshot " << dir << "/cruise2.png\n5.5 stop\n";
    }
    std::vector<std::string> args = {"T60_APP",        "--script",  dir + "/scenario.txt", "--nor",
                                     dir + "/nor.bin", "--lcd-png", dir + "/end.png",      "--lcd-gif",
                                     dir + "/run.gif", "--quiet"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    vboard::t60::Board board;
    ASSERT_EQ(vboard::runnerMain(static_cast<int>(argv.size()), argv.data(), board,
                                 vboard::Firmware{&SystemInit, &firmware_main}),
              0);
    vboard::RgbPicture cruise1, cruise2, end;
    ASSERT_EQ(vboard::readPng(dir + "/cruise1.png", cruise1), "");
    ASSERT_EQ(vboard::readPng(dir + "/cruise2.png", cruise2), "");
    ASSERT_EQ(vboard::readPng(dir + "/end.png", end), "");
    expectLooksLike(cruise1, kTextPanel, "mode_11_cruise1");
    EXPECT_EQ(litLamps(cruise1), 0x3FFFFu);
    expectLooksLike(cruise2, kTextPanel, "mode_12_cruise2");
    EXPECT_EQ(litLamps(cruise2), 0x20703u);
    EXPECT_EQ(differences(end, cruise2), 0) << "the end of the run shows the last screen";
    std::ifstream gif(dir + "/run.gif", std::ios::binary);
    std::string magic(6, '\0');
    gif.read(magic.data(), 6);
    EXPECT_EQ(magic, "GIF89a");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace display_test
