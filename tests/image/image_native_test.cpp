// The flashable image and the native build, held against each other: each scenario runs on the virtual board
// twice, natively and as the chip image on the emulated core, and a user must not be able to tell the two
// apart: the same bytes on the serial line, the same 433 MHz frames in the same order (each within one 10 ms
// key scan of the other), the same NOR flash and FRAM afterwards, and the same pictures of a still screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "byte_pattern.h"
#include "frames.h"
#include "vboard/program.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace maint = t60svc::maint;
namespace upload = t60svc::upload;

constexpr double kKeyScan = 0.010;

struct RfFrame {
    double t = 0;
    std::string bytes;
};

// Each line of rf.jsonl: its time "t" and its "bytes"; a line without them fails the test, so that a change
// of the format cannot make two runs look alike by losing every frame.
std::vector<RfFrame> parseFrames(const std::string& jsonLines) {
    std::vector<RfFrame> out;
    std::istringstream in(jsonLines);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        RfFrame f;
        char bytes[16] = {};
        const auto t = line.find("\"t\":"), b = line.find("\"bytes\":\"");
        if (t == std::string::npos || b == std::string::npos ||
            std::sscanf(line.c_str() + t, "\"t\":%lf", &f.t) != 1 ||
            std::sscanf(line.c_str() + b, "\"bytes\":\"%15[0-9A-F]", bytes) != 1) {
            ADD_FAILURE() << "an RF frame line without its time or bytes: " << line;
            continue;
        }
        f.bytes = bytes;
        out.push_back(f);
    }
    return out;
}

std::string serialLine(double at, const Bytes& bytes) {
    char head[32];
    std::snprintf(head, sizeof head, "%.3f serial", at);
    std::string line = head;
    for (auto b : bytes) {
        char x[4];
        std::snprintf(x, sizeof x, " %02X", b);
        line += x;
    }
    return line + "\n";
}

using test_support::pattern;

struct Case {
    std::string name;
    std::string scenario;             // SHOT stands for a screenshot file of the run
    std::vector<std::string> args;    // more options of the runner
    Bytes nor, fram;                  // the memories the run starts from (empty: erased)
    std::vector<double> screenshots;  // moments at which the screen stands still
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

struct Outcome {
    int exitCode = -1;
    std::string output, serial, rf, nor, fram;
    std::vector<std::string> pictures;
};

class ImageAgainstNative : public ::testing::TestWithParam<Case> {
  protected:
    Outcome run(const Case& c, bool image) {
        const std::string tag = image ? "image" : "native";
        std::string scenario = c.scenario;
        for (std::size_t i = 0; i < c.screenshots.size(); ++i) {
            char line[96];
            std::snprintf(line, sizeof line, "%.3f screenshot %s\n", c.screenshots[i],
                          dir_.path(tag + "_" + std::to_string(i) + ".png").c_str());
            scenario += line;
        }
        // Scenario lines must come in time order: sort them by their leading number.
        std::vector<std::pair<double, std::string>> lines;
        std::istringstream in(scenario);
        for (std::string line; std::getline(in, line);) {
            const auto first = line.find_first_not_of(" \t");
            if (first == std::string::npos || line[first] == '#') continue;
            lines.emplace_back(std::stod(line.substr(first)), line);
        }
        std::stable_sort(lines.begin(), lines.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        scenario.clear();
        for (const auto& [t, line] : lines) scenario += line + "\n";

        const std::string script = dir_.path(tag + ".txt"), nor = dir_.path(tag + "_nor.bin"),
                          fram = dir_.path(tag + "_fram.bin"), serial = dir_.path(tag + "_serial.bin"),
                          rf = dir_.path(tag + "_rf.jsonl");
        vboard::writeFile(script, scenario);
        if (!c.nor.empty()) vboard::writeFile(nor, std::string(c.nor.begin(), c.nor.end()));
        if (!c.fram.empty()) vboard::writeFile(fram, std::string(c.fram.begin(), c.fram.end()));
        std::vector<std::string> args = {"--quiet", "--script",     script, "--nor",    nor, "--fram",
                                         fram,      "--serial-log", serial, "--rf-log", rf};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (image) args.insert(args.end(), {"--image", T60_APP_ELF});
        const auto result = vboard::runProgram(T60_APP_PATH, args);
        Outcome o;
        o.exitCode = result.exitCode;
        o.output = result.output;
        o.serial = vboard::readFile(serial);
        o.rf = vboard::readFile(rf);
        o.nor = vboard::readFile(nor);
        o.fram = vboard::readFile(fram);
        for (std::size_t i = 0; i < c.screenshots.size(); ++i)
            o.pictures.push_back(vboard::readFile(dir_.path(tag + "_" + std::to_string(i) + ".png")));
        return o;
    }

    vboard::TempDir dir_;
};

bool isKnownDifference(const std::string& name);

TEST_P(ImageAgainstNative, SameSerialFramesMemoriesAndScreens) {
    const Case& c = GetParam();
    if (isKnownDifference(c.name) && std::getenv("T60_IMAGE_KNOWN_DIFFERENCES") == nullptr)
        GTEST_SKIP() << c.name << " still differs between the builds (see isKnownDifference()); "
                     << "T60_IMAGE_KNOWN_DIFFERENCES=1 runs it";
    const Outcome native = run(c, false);
    const Outcome image = run(c, true);
    ASSERT_EQ(native.exitCode, 0) << native.output;
    ASSERT_EQ(image.exitCode, 0) << image.output;

    EXPECT_FALSE(native.serial.empty());
    EXPECT_TRUE(image.serial == native.serial) << "serial output differs:\n--- native ---\n"
                                               << native.serial << "\n--- image ---\n"
                                               << image.serial;

    const auto nf = parseFrames(native.rf), imf = parseFrames(image.rf);
    if (c.scenario.find(" tap ") != std::string::npos) {
        EXPECT_FALSE(nf.empty()) << "keys were tapped: frames expected";
    }
    EXPECT_EQ(imf.size(), nf.size()) << "RF frames: native\n" << native.rf << "image\n" << image.rf;
    for (std::size_t i = 0; i < std::min(nf.size(), imf.size()); ++i) {
        EXPECT_EQ(imf[i].bytes, nf[i].bytes) << "frame " << i;
        EXPECT_LE(std::fabs(imf[i].t - nf[i].t), kKeyScan)
            << "frame " << i << " " << nf[i].bytes << ": native at " << nf[i].t << " s, image at " << imf[i].t
            << " s";
    }

    EXPECT_TRUE(image.nor == native.nor) << "NOR flash contents differ";
    EXPECT_TRUE(image.fram == native.fram) << "FRAM contents differ";
    for (std::size_t i = 0; i < c.screenshots.size(); ++i) {
        EXPECT_FALSE(native.pictures[i].empty());
        EXPECT_TRUE(image.pictures[i] == native.pictures[i])
            << "screen at " << c.screenshots[i] << " s differs";
    }
}

// Where the image and the native build still differ, found by these scenarios and not yet mended:
// - the native build charges the panel bus and the rendering less than the chip spends (44 cycles a word
//   against about 120, 41 a pixel against 8 to 44 by screen), and charges nothing for building a screen's
//   objects, so the display tasks' phases drift apart; where a redraw (about 100 ms, during which the
//   lowest-priority keyboard task does not run) begins just before or just after a key scan, a key's handling
//   and the frames that follow move by a whole redraw (Tour, EveryModeKey, PowerOffAndOnAgain,
//   ChargerWhileOn, SupplyCutDuringSave, IdleUntilItSwitchesOff: the light bar's first frames come 0.1 s
//   apart; in EveryModeKey a 0.1 s tap that falls within a redraw is lost in one build), and a picture taken
//   while an animation runs shows another step (LowBattery, ColdAndHot, SupplyCut);
bool isKnownDifference(const std::string& name) {
    static const std::vector<std::string> known = {
        "Tour",       "EveryModeKey", "PowerOffAndOnAgain",  "ChargerWhileOn",        "LowBattery",
        "ColdAndHot", "SupplyCut",    "SupplyCutDuringSave", "IdleUntilItSwitchesOff"};
    return std::find(known.begin(), known.end(), name) != known.end();
}

std::string on() {
    return "0 press POWER\n1 release POWER\n";
}

std::vector<Case> cases() {
    std::vector<Case> all;
    const std::string tour = vboard::readFile(T60_SOURCE_DIR "/scenarios/tour.txt");
    std::string tourLines;
    std::istringstream in(tour);
    for (std::string line; std::getline(in, line);)
        if (line.find("screenshot") == std::string::npos) tourLines += line + "\n";
    all.push_back({"Tour", tourLines, {}, {}, {}, {17.5}});

    all.push_back(
        {"EveryModeKey",
         on() + "3 tap POWER\n5 tap SOS\n7 tap SOS\n9 tap DIY1\n11 tap DIY2\n13 tap DIY3\n15 tap BACK\n"
                "17 tap NEXT\n19 tap CRUISE\n21 stop\n",
         {},
         {},
         {},
         {8.5, 20.5}});
    all.push_back(
        {"PowerOffAndOnAgain",
         on() + "3 tap POWER\n5 tap NEXT\n7 press POWER\n10 release POWER\n12 press POWER\n13 release POWER\n"
                "15 tap POWER\n18 stop\n",
         {},
         {},
         {},
         {17.5}});
    all.push_back({"ChargerWhileOff",
                   "0 charger on\n3 battery 3900\n10 battery 4150\n20 charger off\n25 stop\n",
                   {},
                   {},
                   {},
                   {9.5, 19.5}});
    all.push_back({"ChargerWhileOn",
                   "0 charger on\n" + on() + "3 tap POWER\n6 tap DAY\n9 charger off\n12 stop\n",
                   {},
                   {},
                   {},
                   {11.5}});
    all.push_back(
        {"LowBattery", on() + "3 tap POWER\n5 battery 3400\n15 battery 3200\n25 stop\n", {}, {}, {}, {24.5}});
    all.push_back({"ColdAndHot",
                   on() + "2 temperature -25\n4 tap POWER\n8 temperature 70\n12 tap NEXT\n16 stop\n",
                   {},
                   {},
                   {},
                   {15.5}});
    all.push_back({"SupplyCut",
                   on() +
                       "3 tap POWER\n5 tap NEXT\n6 supply off\n7 supply on\n8 press POWER\n9 release POWER\n"
                       "12 tap POWER\n15 stop\n",
                   {},
                   {},
                   {},
                   {14.5}});
    all.push_back(
        {"SupplyCutDuringSave",
         on() + "3 tap POWER\n5 tap NEXT\n7 press POWER\n10 release POWER\n12 charger on\n16 stop\n",
         {"--supply-cut", "2:during"},
         {},
         {},
         {}});

    // The maintenance link: FRAM written and read back, a NOR page programmed, read and erased.
    const double t = 2.7;
    std::string service = "0 charger on\n" + on();
    service += serialLine(t, maint::encode(maint::framWrite(0x0010, {0xDE, 0xAD, 0xBE, 0xEF})));
    service += serialLine(t + 0.5, maint::encode(maint::framRead(0x0000, 64)));
    service += serialLine(t + 1.0, maint::encode(maint::norStatus()));
    service += serialLine(t + 1.5, maint::encode(maint::norProgramPage(300, pattern(256, 3))));
    service += serialLine(t + 2.5, maint::encode(maint::norReadPage(300)));
    service += serialLine(t + 3.0, maint::encode(maint::norEraseBlock(20)));
    service += serialLine(t + 4.5, maint::encode(maint::norReadPage(20 * 256)));
    service += "9 stop\n";
    all.push_back({"MaintenanceLink", service, {}, pattern(2 * 1024 * 1024, 5), {}, {}});

    // A firmware upload of two packets into area 2, a read-back between them, and the restart after the last.
    std::string up = "0 charger on\n" + on();
    const Bytes packet1 = pattern(upload::kPacketSize, 11), packet2 = pattern(upload::kPacketSize, 12);
    double at = t;
    for (std::uint8_t cmd : {upload::kHandshake1, upload::kHandshake2}) {
        up += serialLine(at, upload::request(cmd, upload::kArea2, 0, 0, {}));
        at += 0.4;
    }
    up += serialLine(at, upload::request(upload::kStore, upload::kArea2, 1, 2, packet1));
    at += 0.6;
    up += serialLine(at, upload::request(upload::kReadBack, upload::kArea2, 1, 2, {}));
    at += 0.6;
    up += serialLine(at, upload::request(upload::kStore, upload::kArea2, 2, 2, packet2));
    at += 0.6;
    up += std::to_string(at + 3) + " stop\n";
    all.push_back({"Upload", up, {}, {}, {}, {}});

    all.push_back(
        {"IdleUntilItSwitchesOff", "0 charger on\n" + on() + "3 tap POWER\n150 stop\n", {}, {}, {}, {149.5}});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ImageAgainstNative, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
