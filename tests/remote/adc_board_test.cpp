// Battery level and temperature measured through the board: the remote's analogue front end sets the MCU's
// analog inputs, the ADC model converts, and the firmware's measurement step turns it into levels.
#include <gtest/gtest.h>

#include <cstring>

#include "ADC.h"
#include "UserGlobals.h"
#include "vmcu/cpu.h"
#include "vmcu/periph/analog.h"
#include "vboard/bench.h"
#include "vboard/t60.h"

namespace {

class MeasuredThroughTheBoard : public ::testing::Test {
  protected:
    void SetUp() override {
        board.setCharger(
            true);  // the supply stays on while the measurement runs without the firmware's latch
        bench.powerUp();
        std::memset(const_cast<ADC_STR*>(&Adc.AdcR), 0, sizeof Adc.AdcR);
        Adc.TickCnt = 0;
        BatteryVol = 0;
        AmbientTemperature = 0;
    }
    // Every slot of every channel refilled, one step each 100 ms as the LED task does.
    void measure() {
        for (int i = 0; i < TOTAL_CHANNEL * SAMPLE_TIMES + TOTAL_CHANNEL; ++i) {
            vmcu::step(100 * vmcu::kTicksPerMs);
            Adc.eTaskADC();
        }
    }
    vboard::t60::Board board;
    vboard::Bench bench{board};
};

struct BatteryCase {
    double mv;
    uint16_t level;
};

class BatteryThroughTheBoard : public MeasuredThroughTheBoard,
                               public ::testing::WithParamInterface<BatteryCase> {};

TEST_P(BatteryThroughTheBoard, GivesTheLevelOfItsVoltage) {
    board.setBatteryMillivolts(GetParam().mv);
    board.setTemperature(25);
    Adc.Init();
    measure();
    EXPECT_EQ(BatteryVol, GetParam().level);
}

// Each threshold with a margin of a few millivolts for the 12-bit steps (about 1 mV at the battery).
INSTANTIATE_TEST_SUITE_P(Levels, BatteryThroughTheBoard,
                         ::testing::Values(BatteryCase{4200, 4}, BatteryCase{4005, 4}, BatteryCase{3995, 3},
                                           BatteryCase{3805, 3}, BatteryCase{3795, 2}, BatteryCase{3605, 2},
                                           BatteryCase{3595, 1}, BatteryCase{3405, 1}, BatteryCase{3395, 0},
                                           BatteryCase{3000, 0}));

TEST_F(MeasuredThroughTheBoard, TheNtcGivesTheTemperatureLessItsSelfHeating) {
    board.setBatteryMillivolts(4000);
    for (double c : {25.0, 0.0, 45.0}) {
        board.setTemperature(c);
        Adc.Init();
        measure();
        EXPECT_NEAR(AmbientTemperature, c - 7, 1) << c;
    }
}

TEST_F(MeasuredThroughTheBoard, TheLevelRisesOnlyOnceTheSlotsHoldSamples) {
    board.setBatteryMillivolts(4100);
    board.setTemperature(25);
    Adc.Init();
    vmcu::step(100 * vmcu::kTicksPerMs);
    Adc.eTaskADC();  // one of five battery slots: a fifth of the voltage
    EXPECT_EQ(BatteryVol, 0);
    measure();
    EXPECT_EQ(BatteryVol, 4);
}

}  // namespace
