// The scenario language a tester writes for a headless run: the runner's words and the remote board's.
#include <gtest/gtest.h>

#include "vboard/runner.h"
#include "vboard/t60.h"

namespace {

using vboard::t60::Key;

// Members initialise in declaration order, so the board exists before the runner that is built on
// it. Parsed steps act on this board when applied, which is why each test keeps its Parsed alive
// as long as the scenario.
struct Parsed {
    vboard::t60::Board board;
    vboard::Runner runner{board, {}};
    // The fixed name "s.txt" is what the expected error texts begin with.
    std::optional<vboard::Scenario> parse(const std::string& text, std::string& error) {
        return vboard::Scenario::parse(text, "s.txt", runner.scenarioWords(), error);
    }
};

TEST(Scenario, ParsesEveryCommandWithRelativeTimes) {
    Parsed p;
    std::string error;
    auto sc = p.parse(
        "# switch on\n"
        "0 press POWER\n"
        "+1 release power   # relative\n"
        "2 tap NEXT\n"
        "3 tap DIY1 2.5\n"
        "4 charger on\n"
        "4.5 battery 3700\n"
        "5 temperature -10\n"
        "6 serial AA 75 01\n"
        "7 supply off\n"
        "8 stop\n",
        error);
    ASSERT_TRUE(sc) << error;
    const auto& s = sc->steps;
    // Ten commands give twelve steps, because each tap becomes a press and a release.
    ASSERT_EQ(s.size(), 12u);
    EXPECT_EQ(s[1].at, vmcu::seconds(1));
    // Comment lines count too: the release stands on the third line of the text.
    EXPECT_EQ(s[1].line, 3);
    EXPECT_EQ(s[3].at, vmcu::seconds(2.1));  // tap holds 0.1 s by default
    // Pressed at 3 s and held for 2.5 s, the key's release lands between the temperature at 5 s
    // and the serial bytes at 6 s, yet keeps its own source line.
    EXPECT_EQ(s[8].at, vmcu::seconds(5.5));  // DIY1 held 2.5 s, sorted among the later lines
    EXPECT_EQ(s[8].line, 5);
    EXPECT_EQ(s.back().at, vmcu::seconds(8));

    // Played on the board (no boot running), the steps set its inputs.
    for (std::size_t i = 0; i < 5; ++i) s[i].apply();  // up to DIY1's press
    EXPECT_TRUE(p.board.keyPressed(Key::Diy1));
    EXPECT_FALSE(p.board.keyPressed(Key::Power));
    for (std::size_t i = 5; i < s.size(); ++i) s[i].apply();
    EXPECT_FALSE(p.board.keyPressed(Key::Diy1));
    EXPECT_TRUE(p.board.power.charger());
    // The supply step takes the battery out but leaves the charger on.
    EXPECT_FALSE(p.board.power.battery());
    EXPECT_EQ(p.board.battery.value(), 3700);
    EXPECT_EQ(p.board.ntc.value(), -10);
}

// A relative time is checked after adding: 9e8 passes on its own, but +2e8 on top of it makes
// 1.1e9 s, which is refused.
TEST(Scenario, ErrorsNameTheFileAndLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"1 press\n", "s.txt:1: press needs a key"},
        {"\n\nx press POWER\n", "s.txt:3: expected a time in seconds, got 'x'"},
        {"1 press FOO\n", "s.txt:1: unknown key 'FOO'"},
        {"1 charger maybe\n", "s.txt:1: charger takes on or off"},
        {"1 serial A\n", "s.txt:1: serial takes hex bytes, two digits each"},
        {"1 serial ZZ\n", "s.txt:1: serial takes hex bytes, two digits each"},
        {"1 jump\n", "s.txt:1: unknown command 'jump'"},
        {"-1 stop\n", "s.txt:1: expected a time in seconds, got '-1'"},
        {"1e300 stop\n", "s.txt:1: expected a time in seconds, got '1e300'"},
        {"9e8 stop\n+2e8 stop\n", "s.txt:2: '+2e8' is later than a run can reach"},
        {"1 tap NEXT 1e300\n", "s.txt:1: tap takes a key and a held time in seconds"},
    };
    Parsed p;
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(p.parse(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST(Scenario, PowerComesFromTheKeyOrTheChargerWithTheBatteryIn) {
    Parsed p;
    std::string error;
    auto sc = p.parse("0 press POWER\n1 release POWER\n2 charger on\n3 supply off\n", error);
    ASSERT_TRUE(sc) << error;
    // One entry per step, checked right after it is applied. The last is false although the
    // charger is still on, since the battery is out.
    const bool expected[] = {true, false, true, false};
    for (std::size_t i = 0; i < 4; ++i) {
        sc->steps[i].apply();
        EXPECT_EQ(p.board.externalPower(), expected[i]) << i;
    }
}

}  // namespace
