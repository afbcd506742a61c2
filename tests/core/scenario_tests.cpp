// The scenario language a tester writes for a headless run.
#include <gtest/gtest.h>

#include "scenario.h"

namespace {

using vboard::Key;
using vboard::Scenario;
using Kind = vboard::ScenarioEvent::Kind;

TEST(Scenario, ParsesEveryCommandWithRelativeTimes) {
    std::string error;
    auto sc = Scenario::parse(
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
        "s.txt", error);
    ASSERT_TRUE(sc) << error;
    const auto& e = sc->events;
    ASSERT_EQ(e.size(), 12u);
    EXPECT_EQ(e[1].at, vmcu::seconds(1));
    EXPECT_EQ(e[1].kind, Kind::Release);
    EXPECT_EQ(e[3].at, vmcu::seconds(2.1));  // tap holds 0.1 s by default
    EXPECT_EQ(e[8].at, vmcu::seconds(5.5));  // DIY1 held 2.5 s, sorted among the later lines
    EXPECT_EQ(e[8].kind, Kind::Release);
    EXPECT_EQ(e[8].key, Key::Diy1);
    EXPECT_EQ(e[9].bytes, (std::vector<std::uint8_t>{0xAA, 0x75, 0x01}));
    EXPECT_EQ(e.back().kind, Kind::Stop);
}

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
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Scenario::parse(c.text, "s.txt", error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST(Scenario, InputStateFollowsTheEvents) {
    std::string error;
    auto sc = Scenario::parse("0 press POWER\n1 release POWER\n2 charger on\n", "s", error);
    ASSERT_TRUE(sc);
    vboard::InputState s;
    s.apply(sc->events[0]);
    EXPECT_TRUE(s.externalPower());
    s.apply(sc->events[1]);
    EXPECT_FALSE(s.externalPower());
    s.apply(sc->events[2]);
    EXPECT_TRUE(s.externalPower());
}

}  // namespace
