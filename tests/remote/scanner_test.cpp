// The scanner as sequences of readings: which scan brings which event, and what the unit does then.
#include <gtest/gtest.h>

#include <utility>

#include "Beep.h"
#include "modules_on_board.h"

using namespace remotetest;

namespace {

// Each test starts from screen 5 with no frame request pending. Events follow from counted equal
// readings, so the exact scan counts in the tests matter: three equal readings make a key-down,
// three empty ones a release, and a scan stands for 10 ms (the 3000 scans before dimming are 30
// s).
class Scanner : public ::testing::Test {
  protected:
    void SetUp() override {
        resetAll();
        ScreenStatus = 5;
        PreScreenStatus = 5;
        Keyboard.Init();
        takeRfRequest();
    }
    // n scans with the given key held (-1: none).
    void scans(int n, int key = -1) {
        // The key stays held or released after the last scan, so calls with the same key continue
        // one run of readings: scans(2, k) and then scans(1, k) make three equal readings.
        if (key < 0)
            releaseKeys();
        else
            pressKey(key);
        for (int i = 0; i < n; ++i) Keyboard.ScanKeyboard();
    }
};

// The key state after Init makes the first three empty scans count as a release. With the flag at
// 0 it acts like the release of a wake-up stroke: it sets the flag and draws nothing.
TEST_F(Scanner, StartUpQuirkReleasesSosOnTheThirdEmptyScanAndEnablesKeys) {
    LcdBackLightFlag = 0;
    scans(2);
    EXPECT_EQ(LcdBackLightFlag, 0);
    scans(1);
    EXPECT_EQ(Keyboard.Key.kUp, 1);
    EXPECT_EQ(LcdBackLightFlag, 1);
    EXPECT_EQ(rec().redraws, 0u);
}

TEST_F(Scanner, StartUpQuirkWithKeysEnabledRunsTheSosReleaseHarmlessly) {
    LcdBackLightFlag = 1;
    scans(3);
    EXPECT_EQ(Keyboard.Key.kUp, 1);
    EXPECT_EQ(ScreenStatus, 5);
    EXPECT_EQ(FlashLampFlag, 0);
    EXPECT_EQ(rec().redraws, 1u);
    EXPECT_FALSE(takeRfRequest().pending);
}

TEST_F(Scanner, KeyDownComesWithTheThirdEqualReadingAndBeepsRedrawsAndRequestsAFrame) {
    LcdBackLightFlag = 1;
    scans(5);
    // The start-up release within the five empty scans has already redrawn once; without the reset
    // the count below would be 2.
    rec().redraws = 0;
    scans(2, eKEY_CODE_NEXT);
    EXPECT_EQ(ScreenStatus, 5);
    EXPECT_EQ(Beep.BeepStatus, eBEEP_MUTE);
    scans(1, eKEY_CODE_NEXT);
    EXPECT_EQ(Keyboard.Key.kDown, 1);
    EXPECT_EQ(ScreenStatus, 6);
    EXPECT_EQ(Beep.BeepStatus, eBEEP_KEYBOARD);
    EXPECT_EQ(rec().redraws, 1u);
    RfRequest r = takeRfRequest();
    EXPECT_TRUE(r.pending);
    EXPECT_EQ(r.key, eKEY_CODE_NEXT);
    EXPECT_EQ(r.screen, 6);
    // A key reading keeps the back-lights and the transmitter on (all active low).
    EXPECT_FALSE(outputBit(GPIOB, 13));
    EXPECT_TRUE(isOutput(GPIOB, 12));
    EXPECT_FALSE(outputBit(GPIOB, 12));
    EXPECT_TRUE(isOutput(GPIOB, 9));
    EXPECT_FALSE(outputBit(GPIOB, 9));
}

// Hold event k comes with scan k + 4: scan 3 is the key-down, scan 4 is silent, scan 5 gives
// kPressTime 1 and scan 204 gives 200. The mode is stored only at 200; 199 leaves the screen at 9.
TEST_F(Scanner, LongPressIsTheHoldEvent200AboutTwoSecondsAfterTheKeyDown) {
    LcdBackLightFlag = 1;
    ScreenStatus = 9;
    scans(5);
    scans(3, eKEY_CODE_DIY1);  // key-down at the third scan
    scans(1, eKEY_CODE_DIY1);  // scan n + 3: no event yet
    EXPECT_EQ(Keyboard.Key.kPress, 0);
    scans(1, eKEY_CODE_DIY1);
    EXPECT_EQ(Keyboard.Key.kPress, 1);
    EXPECT_EQ(Keyboard.Key.kPressTime, 1u);
    scans(198, eKEY_CODE_DIY1);
    EXPECT_EQ(ScreenStatus, 9);
    scans(1, eKEY_CODE_DIY1);
    EXPECT_EQ(Keyboard.Key.kPressTime, 200u);
    EXPECT_EQ(ScreenStatus, eFLASH_MODE_22_SET_DIY_OK);
    EXPECT_EQ(FlashModeDIY1, 9);
    takeRfRequest();
    scans(3);  // the release recalls and sends the stored mode
    EXPECT_EQ(ScreenStatus, 9);
    RfRequest r = takeRfRequest();
    EXPECT_TRUE(r.pending);
    EXPECT_EQ(r.screen, 9);
}

// Two readings are too few for a key-down, so there is no beep, but enough for the three empty
// scans to count as a release. DIY1 recalls its mode on the release, so the short tap still takes
// the screen from 5 to 7.
TEST_F(Scanner, ATwoScanTapGivesOnlyARelease) {
    LcdBackLightFlag = 1;
    FlashModeDIY1 = 7;
    scans(5);
    scans(2, eKEY_CODE_DIY1);
    scans(2);
    EXPECT_EQ(ScreenStatus, 5);
    scans(1);
    EXPECT_EQ(Keyboard.Key.kUp, 1);
    EXPECT_EQ(ScreenStatus, 7);
    EXPECT_EQ(Beep.BeepStatus, eBEEP_MUTE);
    RfRequest r = takeRfRequest();
    EXPECT_EQ(r.key, eKEY_CODE_DIY1);
    EXPECT_EQ(r.screen, 7);
}

TEST_F(Scanner, ASingleScanBlipGivesNothing) {
    LcdBackLightFlag = 1;
    scans(5);
    scans(1, eKEY_CODE_NEXT);
    scans(6);
    EXPECT_EQ(ScreenStatus, 5);
    EXPECT_FALSE(takeRfRequest().pending);
}

// Two empty readings are one short of a release, yet they break the run, so the next three equal
// readings count as a fresh key-down. NEXT thus steps twice, 5 to 6 and 6 to 7, in what was meant
// as one hold.
TEST_F(Scanner, TwoMissedReadingsInAHoldGiveANewKeyDownAndNoRelease) {
    LcdBackLightFlag = 1;
    scans(5);
    scans(10, eKEY_CODE_NEXT);
    EXPECT_EQ(ScreenStatus, 6);
    scans(2);
    scans(3, eKEY_CODE_NEXT);
    EXPECT_EQ(Keyboard.Key.kDown, 1);
    EXPECT_EQ(ScreenStatus, 7);
}

TEST_F(Scanner, TheWakeUpStrokeWhileDimmedOnlyWakes) {
    scans(5);
    // Cleared only after the start-up release, which would otherwise set the flag to 1 and let the
    // keys act.
    LcdBackLightFlag = 0;
    scans(20, eKEY_CODE_NEXT);
    EXPECT_EQ(ScreenStatus, 5);
    EXPECT_EQ(Beep.BeepStatus, eBEEP_MUTE);
    EXPECT_FALSE(takeRfRequest().pending);
    scans(3);
    EXPECT_EQ(LcdBackLightFlag, 1);
    EXPECT_EQ(ScreenStatus, 5);
    scans(3, eKEY_CODE_NEXT);  // now the keys act
    EXPECT_EQ(ScreenStatus, 6);
}

TEST_F(Scanner, KeyDownOfAGatedKeyStillRequestsAFrameWithTheUnchangedScreen) {
    LcdBackLightFlag = 1;
    ScreenStatus = 17;
    ByDay = 1;
    scans(5);
    scans(3, eKEY_CODE_NIGHT);
    EXPECT_EQ(ByDay, 1);  // the gate holds
    RfRequest r = takeRfRequest();
    EXPECT_TRUE(r.pending);
    EXPECT_EQ(r.key, eKEY_CODE_NIGHT);
    EXPECT_EQ(r.screen, 17);
}

TEST_F(Scanner, SosAndPowerKeyDownsRequestNoFrame) {
    LcdBackLightFlag = 1;
    scans(5);
    scans(3, eKEY_CODE_SOS);
    EXPECT_EQ(FlashLampFlag, 1);
    EXPECT_FALSE(takeRfRequest().pending);
    scans(5);
    takeRfRequest();
    scans(3, eKEY_CODE_POWER_KEY);
    EXPECT_FALSE(takeRfRequest().pending);
}

TEST_F(Scanner, DimsAfter3000EmptyScans) {
    LcdBackLightFlag = 1;
    scans(3, eKEY_CODE_DAY);
    // The idle count runs from the last key reading: 3000 empty scans keep the lights on and the
    // 3001st switches them off.
    scans(3000);
    EXPECT_EQ(LcdBackLightFlag, 1);
    EXPECT_FALSE(outputBit(GPIOB, 13));
    scans(1);
    EXPECT_EQ(LcdBackLightFlag, 0);
    EXPECT_TRUE(outputBit(GPIOB, 13));  // LCD back-light off
    EXPECT_FALSE(isOutput(GPIOB, 12));  // key back-light released
    EXPECT_FALSE(isOutput(GPIOB, 9));   // transmitter supply released
    Keyboard.SetLongTimeNoKeyCnt();     // the charger's wake-up: LCD on, keys still asleep
    EXPECT_FALSE(outputBit(GPIOB, 13));
    EXPECT_EQ(LcdBackLightFlag, 0);
}

struct PowerOffCase {
    uint8_t torch;
    int limit;
};

// Scanner already is a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class AutoPowerOff : public Scanner, public ::testing::WithParamInterface<PowerOffCase> {};

TEST_P(AutoPowerOff, SavesFeedsTheWatchdogAndReleasesTheLatchAfterTheLimit) {
    LcdBackLightFlag = 1;
    ScreenStatus = 7;
    scans(3, eKEY_CODE_DAY);
    FlashLampFlag = GetParam().torch;
    releaseKeys();
    for (int i = 0; i < GetParam().limit; ++i) Keyboard.ScanKeyboard();
    EXPECT_EQ(rec().parameterWrites, 0u);
    // This scan does not return: PoweredOff leaves it, and the checks below read the state at that
    // moment.
    EXPECT_THROW(Keyboard.ScanKeyboard(), PoweredOff);
    EXPECT_EQ(PowerKeyStatus, 2);
    EXPECT_EQ(PowerOffMode, AUTO_TURN_OFF_FLAG);
    EXPECT_EQ(ScreenStatus, 7);
    EXPECT_EQ(rec().parameterWrites, 1u);
    EXPECT_EQ(rec().uart, "Long time no key,turn off...");
    EXPECT_EQ(rec().delays, (std::vector<std::uint32_t>{400, 400, 400, 400, 400, 400}));
    EXPECT_TRUE(rec().interruptsMasked);
    EXPECT_FALSE(takeRfRequest().pending);  // the light bar keeps its mode
}

// At 10 ms a scan, 120 s without the torch and 180 s with it.
INSTANTIATE_TEST_SUITE_P(Limits, AutoPowerOff,
                         ::testing::Values(PowerOffCase{0, 12000}, PowerOffCase{1, 18000}));

// A start in the light-bar-off screen switches the light bar back on in the mode to return to; one that is no
// light-bar mode (off, or the power-on text) gives cruise 2.
class ScannerInit : public ::testing::TestWithParam<std::pair<uint8_t, uint8_t>> {};

// Scanner is not the base here, because its SetUp would run Init before the screens are set, and
// Init picks the mode from them.
TEST_P(ScannerInit, StartInLightBarOffSwitchesTheLightBarBackOn) {
    resetAll();
    ScreenStatus = 17;
    PreScreenStatus = GetParam().first;
    Keyboard.Init();
    const uint8_t mode = GetParam().second;
    EXPECT_EQ(ScreenStatus, mode);
    EXPECT_EQ(PreScreenStatus, mode);
    EXPECT_EQ(Keyboard.PowerKeyStatusForRemoteLED, 1);
    EXPECT_EQ(PowerKeyStatus, 1);
    RfRequest r = takeRfRequest();
    EXPECT_TRUE(r.pending);
    EXPECT_EQ(r.key, eKEY_CODE_POWER_KEY);
    EXPECT_EQ(r.screen, mode);
}

INSTANTIATE_TEST_SUITE_P(PreviousMode, ScannerInit,
                         ::testing::Values(std::pair<uint8_t, uint8_t>{17, 12},
                                           std::pair<uint8_t, uint8_t>{18, 12},
                                           std::pair<uint8_t, uint8_t>{5, 5}));

TEST(ScannerResend, AfterAnAutomaticPowerOffTheModeIsResentAtSeconds147) {
    resetAll();
    ScreenStatus = 6;
    for (uint8_t mode : {uint8_t{0}, uint8_t{AUTO_TURN_OFF_FLAG}}) {
        PowerOffMode = mode;
        std::vector<uint32_t> sent;
        // Runs past second 10, where a fourth resend at the same spacing of three seconds would
        // show.
        for (uint32_t s = 1; s < 12; ++s) {
            SystemSecondCnt = s;
            Keyboard.PowerOnKeyTransmitData();
            RfRequest r = takeRfRequest();
            if (r.pending) {
                EXPECT_EQ(r.screen, 6);
                sent.push_back(s);
            }
        }
        EXPECT_EQ(sent, mode == 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>({1, 4, 7}));
    }
}

}  // namespace
