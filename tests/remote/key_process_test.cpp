// What each key does: (state, key, event) -> new state and the RF frames the key itself requests.
#include <gtest/gtest.h>

#include "modules_on_board.h"

using namespace remotetest;

namespace {

// Down, Hold or LongPress, and Up select which flag fire() raises. Hold and LongPress raise the
// same one and differ only in press time.
enum class Ev { Down, Hold, LongPress, Up };

// The state a key may change, taken before and after the call. Rows fill it by position, so a new
// field needs the same place in load(), current() and the rows. byDay is 1 by day and 0 by night,
// pre is the screen to come back to after SOS or with the light bar off, and remoteLed is 0 while
// a power tap keeps the light bar off.
struct State {
    uint8_t screen, pre, sos, torch, test, byDay, diy1, diy2, remoteLed;
};

struct Case {
    const char* name;
    State before;
    uint8_t key;
    Ev ev;
    State after;
    // Stepping with next, back or cruise expects false although the screen changes; starting or
    // ending SOS, a DIY tap and switching the light bar expect true.
    bool frame;           // ProcessKeyCode itself requested a frame
    uint8_t frameScreen;  // ... carrying this screen code
    unsigned redraws;
};

// Writes the variables directly, so a row can start from a state that takes several keys to reach,
// such as screen 18 with pre 18. It has to run after resetAll(), which zeroes the same variables
// and rebuilds Keyboard.
void load(const State& s) {
    ScreenStatus = s.screen;
    PreScreenStatus = s.pre;
    SosFlag = s.sos;
    FlashLampFlag = s.torch;
    TestLampFlag = s.test;
    ByDay = s.byDay;
    FlashModeDIY1 = s.diy1;
    FlashModeDIY2 = s.diy2;
    Keyboard.PowerKeyStatusForRemoteLED = s.remoteLed;
}

// The braces follow the field order of State; a swapped pair would still compile and be reported
// under the wrong name.
State current() {
    return {ScreenStatus,  PreScreenStatus, SosFlag,
            FlashLampFlag, TestLampFlag,    ByDay,
            FlashModeDIY1, FlashModeDIY2,   Keyboard.PowerKeyStatusForRemoteLED};
}

// Takes the place of the key scan: raises one flag, clears the other two and calls ProcessKeyCode
// once, so nothing of an earlier event in a journey is left in the flags.
void fire(uint8_t key, Ev ev) {
    Keyboard.Key.kDown = ev == Ev::Down;
    Keyboard.Key.kPress = ev == Ev::Hold || ev == Ev::LongPress;
    Keyboard.Key.kUp = ev == Ev::Up;
    // Only this value separates a hold from a long press, so KEY_LONG_PRESS_TIME has to differ
    // from 50 for the Hold row to be a case of its own.
    Keyboard.Key.kPressTime = ev == Ev::LongPress ? KEY_LONG_PRESS_TIME : (ev == Ev::Hold ? 50 : 0);
    Keyboard.ProcessKeyCode(key);
}

// States are compared as text so that a failed check prints all nine values by name. The longest
// result has 46 characters of fixed text and nine values of up to three digits, 73 in all, which
// fits the buffer with its terminator.
std::string describe(const State& s) {
    char b[128];
    std::snprintf(b, sizeof b, "screen %u pre %u sos %u torch %u test %u day %u diy %u/%u led %u", s.screen,
                  s.pre, s.sos, s.torch, s.test, s.byDay, s.diy1, s.diy2, s.remoteLed);
    return b;
}

//                  screen pre sos torch test day diy1 diy2 led
constexpr State M5{5, 0, 0, 0, 0, 1, 0, 0, 1};

// Screen 16 is SOS, 17 the light bar off and 18 the power-on text. Next and back step in a ring
// from 1 to 15 that leaves out 2, so 15 goes to 1 and 1 goes to 3. A DIY tap recalls a stored 7,
// 12 or 18 but shows 33 for 0 or 19; its long press moves to 34 and stores the shown mode, except
// that 33 leaves the stored value alone. A power tap with the light bar off returns to pre, or to
// 12 when pre is itself 17 or 18.
const Case kCases[] = {
    // Mode stepping
    {"next 15->1",
     {15, 0, 0, 0, 0, 1, 0, 0, 1},
     eKEY_CODE_NEXT,
     Ev::Down,
     {1, 0, 0, 0, 0, 1, 0, 0, 1},
     false,
     0,
     0},
    {"next 1->3 skips 2",
     {1, 0, 0, 0, 0, 1, 0, 0, 1},
     eKEY_CODE_NEXT,
     Ev::Down,
     {3, 0, 0, 0, 0, 1, 0, 0, 1},
     false,
     0,
     0},
    {"next 0->1",
     {0, 0, 0, 0, 0, 1, 0, 0, 1},
     eKEY_CODE_NEXT,
     Ev::Down,
     {1, 0, 0, 0, 0, 1, 0, 0, 1},
     false,
     0,
     0},
    {"next 33->1",
     {33, 0, 0, 0, 0, 1, 0, 0, 1},
     eKEY_CODE_NEXT,
     Ev::Down,
     {1, 0, 0, 0, 0, 1, 0, 0, 1},
     false,
     0,
     0},
    {"next 7->8",
     {7, 0, 0, 0, 0, 1, 0, 0, 1},
     eKEY_CODE_NEXT,
     Ev::Down,
     {8, 0, 0, 0, 0, 1, 0, 0, 1},
     false,
     0,
     0},
    {"back 1->15",
     {1, 0, 0, 0, 0, 1, 0, 0, 1},
     eKEY_CODE_BACK,
     Ev::Down,
     {15, 0, 0, 0, 0, 1, 0, 0, 1},
     false,
     0,
     0},
    {"back 3->1 skips 2",
     {3, 0, 0, 0, 0, 1, 0, 0, 1},
     eKEY_CODE_BACK,
     Ev::Down,
     {1, 0, 0, 0, 0, 1, 0, 0, 1},
     false,
     0,
     0},
    {"back 0->15",
     {0, 0, 0, 0, 0, 1, 0, 0, 1},
     eKEY_CODE_BACK,
     Ev::Down,
     {15, 0, 0, 0, 0, 1, 0, 0, 1},
     false,
     0,
     0},
    {"back 34->33",
     {34, 0, 0, 0, 0, 1, 0, 0, 1},
     eKEY_CODE_BACK,
     Ev::Down,
     {33, 0, 0, 0, 0, 1, 0, 0, 1},
     false,
     0,
     0},
    {"back 33->32",
     {33, 0, 0, 0, 0, 1, 0, 0, 1},
     eKEY_CODE_BACK,
     Ev::Down,
     {32, 0, 0, 0, 0, 1, 0, 0, 1},
     false,
     0,
     0},
    {"next hold: no repeat", M5, eKEY_CODE_NEXT, Ev::Hold, M5, false, 0, 0},
    {"next long press: no repeat", M5, eKEY_CODE_NEXT, Ev::LongPress, M5, false, 0, 0},
    {"cruise 12->11",
     {12, 0, 0, 0, 0, 1, 0, 0, 1},
     eKEY_CODE_CRUISE,
     Ev::Down,
     {11, 0, 0, 0, 0, 1, 0, 0, 1},
     false,
     0,
     0},
    {"cruise 11->12",
     {11, 0, 0, 0, 0, 1, 0, 0, 1},
     eKEY_CODE_CRUISE,
     Ev::Down,
     {12, 0, 0, 0, 0, 1, 0, 0, 1},
     false,
     0,
     0},
    {"cruise 5->11", M5, eKEY_CODE_CRUISE, Ev::Down, {11, 0, 0, 0, 0, 1, 0, 0, 1}, false, 0, 0},
    // Day and night
    {"night", M5, eKEY_CODE_NIGHT, Ev::Down, {5, 0, 0, 0, 0, 0, 0, 0, 1}, false, 0, 0},
    {"day", {5, 0, 0, 0, 0, 0, 0, 0, 1}, eKEY_CODE_DAY, Ev::Down, M5, false, 0, 0},
    // Gates: light bar off, power-on text, SOS
    {"17 blocks next",
     {17, 5, 0, 0, 0, 1, 0, 0, 0},
     eKEY_CODE_NEXT,
     Ev::Down,
     {17, 5, 0, 0, 0, 1, 0, 0, 0},
     false,
     0,
     0},
    {"18 blocks night",
     {18, 5, 0, 0, 0, 1, 0, 0, 0},
     eKEY_CODE_NIGHT,
     Ev::Down,
     {18, 5, 0, 0, 0, 1, 0, 0, 0},
     false,
     0,
     0},
    {"18 blocks diy1",
     {18, 5, 0, 0, 0, 1, 7, 0, 0},
     eKEY_CODE_DIY1,
     Ev::Up,
     {18, 5, 0, 0, 0, 1, 7, 0, 0},
     false,
     0,
     0},
    {"17 blocks cruise",
     {17, 5, 0, 0, 0, 1, 0, 0, 0},
     eKEY_CODE_CRUISE,
     Ev::Down,
     {17, 5, 0, 0, 0, 1, 0, 0, 0},
     false,
     0,
     0},
    {"sos blocks next",
     {16, 5, 1, 0, 0, 1, 0, 0, 1},
     eKEY_CODE_NEXT,
     Ev::Down,
     {16, 5, 1, 0, 0, 1, 0, 0, 1},
     false,
     0,
     0},
    {"sos blocks power release",
     {16, 5, 1, 0, 0, 1, 0, 0, 1},
     eKEY_CODE_POWER_KEY,
     Ev::Up,
     {16, 5, 1, 0, 0, 1, 0, 0, 1},
     false,
     0,
     0},
    {"sos blocks power long",
     {16, 5, 1, 0, 0, 1, 0, 0, 1},
     eKEY_CODE_POWER_KEY,
     Ev::LongPress,
     {16, 5, 1, 0, 0, 1, 0, 0, 1},
     false,
     0,
     0},
    // SOS and torch
    {"sos tap: torch on", M5, eKEY_CODE_SOS, Ev::Down, {5, 0, 0, 1, 0, 1, 0, 0, 1}, false, 0, 0},
    {"sos tap: torch off", {5, 0, 0, 1, 0, 1, 0, 0, 1}, eKEY_CODE_SOS, Ev::Down, M5, false, 0, 0},
    {"sos long press starts sos",
     {5, 0, 0, 1, 0, 1, 0, 0, 1},
     eKEY_CODE_SOS,
     Ev::LongPress,
     {16, 5, 1, 0, 0, 1, 0, 0, 1},
     true,
     16,
     1},
    {"sos key-down ends sos",
     {16, 5, 1, 0, 0, 1, 0, 0, 1},
     eKEY_CODE_SOS,
     Ev::Down,
     {5, 5, 0, 0, 0, 1, 0, 0, 1},
     true,
     5,
     0},
    {"sos from 17 returns to 17",
     {16, 17, 1, 0, 0, 1, 0, 0, 0},
     eKEY_CODE_SOS,
     Ev::Down,
     {17, 17, 0, 0, 0, 1, 0, 0, 0},
     true,
     17,
     0},
    {"sos long in 17 allowed",
     {17, 5, 0, 1, 0, 1, 0, 0, 0},
     eKEY_CODE_SOS,
     Ev::LongPress,
     {16, 17, 1, 0, 0, 1, 0, 0, 0},
     true,
     16,
     1},
    {"sos long while sos: nothing",
     {16, 5, 1, 0, 0, 1, 0, 0, 1},
     eKEY_CODE_SOS,
     Ev::LongPress,
     {16, 5, 1, 0, 0, 1, 0, 0, 1},
     false,
     0,
     0},
    {"sos release: nothing", M5, eKEY_CODE_SOS, Ev::Up, M5, false, 0, 0},
    // Test lamp
    {"diy3 toggles test lamp on", M5, eKEY_CODE_DIY3, Ev::Down, {5, 0, 0, 0, 1, 1, 0, 0, 1}, false, 0, 0},
    {"diy3 toggles test lamp off", {5, 0, 0, 0, 1, 1, 0, 0, 1}, eKEY_CODE_DIY3, Ev::Down, M5, false, 0, 0},
    {"diy3 long press: redraw only", M5, eKEY_CODE_DIY3, Ev::LongPress, M5, false, 0, 1},
    // DIY store and recall
    {"diy1 tap, nothing stored",
     {5, 0, 0, 0, 0, 1, 0, 0, 1},
     eKEY_CODE_DIY1,
     Ev::Up,
     {33, 0, 0, 0, 0, 1, 0, 0, 1},
     true,
     33,
     0},
    {"diy1 tap, 19 stored",
     {5, 0, 0, 0, 0, 1, 19, 0, 1},
     eKEY_CODE_DIY1,
     Ev::Up,
     {33, 0, 0, 0, 0, 1, 19, 0, 1},
     true,
     33,
     0},
    {"diy1 tap, 7 stored",
     {5, 0, 0, 0, 0, 1, 7, 0, 1},
     eKEY_CODE_DIY1,
     Ev::Up,
     {7, 0, 0, 0, 0, 1, 7, 0, 1},
     true,
     7,
     0},
    {"diy1 tap, 18 stored",
     {5, 0, 0, 0, 0, 1, 18, 0, 1},
     eKEY_CODE_DIY1,
     Ev::Up,
     {18, 0, 0, 0, 0, 1, 18, 0, 1},
     true,
     18,
     0},
    {"diy1 long press in 9 stores 9",
     {9, 0, 0, 0, 0, 1, 0, 0, 1},
     eKEY_CODE_DIY1,
     Ev::LongPress,
     {34, 0, 0, 0, 0, 1, 9, 0, 1},
     false,
     0,
     1},
    {"diy1 long press in 33 stores nothing",
     {33, 0, 0, 0, 0, 1, 4, 0, 1},
     eKEY_CODE_DIY1,
     Ev::LongPress,
     {34, 0, 0, 0, 0, 1, 4, 0, 1},
     false,
     0,
     1},
    {"diy1 key-down: nothing", M5, eKEY_CODE_DIY1, Ev::Down, M5, false, 0, 0},
    {"diy2 tap, 12 stored",
     {5, 0, 0, 0, 0, 1, 0, 12, 1},
     eKEY_CODE_DIY2,
     Ev::Up,
     {12, 0, 0, 0, 0, 1, 0, 12, 1},
     true,
     12,
     0},
    {"diy2 tap, 0 stored", M5, eKEY_CODE_DIY2, Ev::Up, {33, 0, 0, 0, 0, 1, 0, 0, 1}, true, 33, 0},
    {"diy2 long press in 1 stores 1",
     {1, 0, 0, 0, 0, 1, 3, 0, 1},
     eKEY_CODE_DIY2,
     Ev::LongPress,
     {34, 0, 0, 0, 0, 1, 3, 1, 1},
     false,
     0,
     1},
    // Light bar off and on
    {"power tap: light bar off",
     {5, 0, 0, 0, 0, 1, 0, 0, 1},
     eKEY_CODE_POWER_KEY,
     Ev::Up,
     {17, 5, 0, 0, 0, 1, 0, 0, 0},
     true,
     17,
     0},
    {"power tap: light bar on",
     {17, 5, 0, 0, 0, 1, 0, 0, 0},
     eKEY_CODE_POWER_KEY,
     Ev::Up,
     {5, 5, 0, 0, 0, 1, 0, 0, 1},
     true,
     5,
     0},
    {"power tap from 18: saved mode",
     {18, 8, 0, 0, 0, 1, 0, 0, 0},
     eKEY_CODE_POWER_KEY,
     Ev::Up,
     {8, 8, 0, 0, 0, 1, 0, 0, 1},
     true,
     8,
     0},
    {"power tap, pre 17: cruise 2",
     {17, 17, 0, 0, 0, 1, 0, 0, 0},
     eKEY_CODE_POWER_KEY,
     Ev::Up,
     {12, 12, 0, 0, 0, 1, 0, 0, 1},
     true,
     12,
     0},
    {"power tap from 18, pre 18: cruise 2",
     {18, 18, 0, 0, 0, 1, 0, 0, 0},
     eKEY_CODE_POWER_KEY,
     Ev::Up,
     {12, 12, 0, 0, 0, 1, 0, 0, 1},
     true,
     12,
     0},
    {"power tap from 17, pre 18: cruise 2",
     {17, 18, 0, 0, 0, 1, 0, 0, 0},
     eKEY_CODE_POWER_KEY,
     Ev::Up,
     {12, 12, 0, 0, 0, 1, 0, 0, 1},
     true,
     12,
     0},
    {"power key-down: nothing", M5, eKEY_CODE_POWER_KEY, Ev::Down, M5, false, 0, 0},
};

// Each row starts from fresh state and an empty recorder, so the redraw count and the pending
// request belong to that row's key alone.
class KeyProcess : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override { resetAll(); }
};

TEST_P(KeyProcess, ChangesStateAndRequestsFrames) {
    const Case& c = GetParam();
    load(c.before);
    fire(c.key, c.ev);
    EXPECT_EQ(describe(current()), describe(c.after));
    RfRequest r = takeRfRequest();
    EXPECT_EQ(r.pending, c.frame);
    if (c.frame) {
        EXPECT_EQ(r.screen, c.frameScreen);
        EXPECT_EQ(r.key, c.key);
    }
    EXPECT_EQ(rec().redraws, c.redraws);
}

// Test names may hold only letters, digits and underscores, so "next 15->1" turns into next_15__1.
// Row names must still differ after this change, since duplicate test names are rejected.
INSTANTIATE_TEST_SUITE_P(Table, KeyProcess, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// Chains keys that the table tests singly. There is one slot for the screen to come back to: the
// power tap saves 5 in it, then SOS started from 17 overwrites it with 17. The last release
// therefore finds no mode to return to and takes 12.
TEST(KeyProcessJourney, PowerOffLightBarThenSosLeavesCruise2ForTheNextPowerRelease) {
    resetAll();
    load({5, 0, 0, 0, 0, 1, 0, 0, 1});
    fire(eKEY_CODE_POWER_KEY, Ev::Up);   // light bar off: pre 5, screen 17
    fire(eKEY_CODE_SOS, Ev::Down);       // torch on
    fire(eKEY_CODE_SOS, Ev::LongPress);  // SOS from 17: pre 17
    fire(eKEY_CODE_SOS, Ev::Down);       // SOS ends back in 17
    EXPECT_EQ(ScreenStatus, 17);
    fire(eKEY_CODE_POWER_KEY, Ev::Up);
    EXPECT_EQ(ScreenStatus, 12);
}

// Together with the next test this pins the limit: at second 9 a long press still counts as
// power-on, at second 10 it powers off.
TEST(KeyProcessPower, LongPressWithinTenSecondsKeepsTheUnitOn) {
    resetAll();
    load(M5);
    SystemSecondCnt = 9;
    fire(eKEY_CODE_POWER_KEY, Ev::LongPress);
    EXPECT_EQ(PowerKeyStatus, 1);
    EXPECT_EQ(rec().powerOns, 1u);
    EXPECT_EQ(rec().powerOffs, 0u);
}

// The call leaves by the PoweredOff exception, so the checks after it see what the firmware had
// done up to that point. Six waits for four requests means that at least two waits find nothing
// pending.
TEST(KeyProcessPower, LongPressAfterTenSecondsSendsPowerOffFourTimesAndSavesTheShownMode) {
    resetAll();
    load(M5);
    SystemSecondCnt = 10;
    unsigned requests = 0;
    // onDelay is a plain function pointer, so its lambda cannot capture requests; a static pointer
    // needs no capture and carries the count out.
    static unsigned* counter;
    counter = &requests;
    // Each wait of 400 ms is a moment the RF task could take the pending request.
    rec().onDelay = [](std::uint32_t) {
        if (takeRfRequest().pending) ++*counter;
    };
    EXPECT_THROW(fire(eKEY_CODE_POWER_KEY, Ev::LongPress), PoweredOff);
    // A request raised after the last wait is not seen by the hook, so it is counted here.
    if (takeRfRequest().pending) ++requests;
    EXPECT_EQ(requests, 4u);
    // Taking a request clears only its flag, so the code of the last one can still be read.
    EXPECT_EQ(RF433.SendCodeData, eKEY_CODE_POWER_OFF);
    EXPECT_EQ(PowerKeyStatus, 2);
    EXPECT_EQ(PowerOffMode, 0);
    EXPECT_EQ(ScreenStatus, 5);  // restored before the record was written
    EXPECT_EQ(rec().parameterWrites, 1u);
    EXPECT_EQ(rec().delays, (std::vector<std::uint32_t>{400, 400, 400, 400, 400, 400}));
    EXPECT_EQ(rec().uart, "Power key turn off...");
    EXPECT_TRUE(rec().interruptsMasked);
    EXPECT_EQ(rec().redraws, 1u);
    EXPECT_FALSE(isOutput(GPIOB, 12));  // key back-light released
}

}  // namespace
