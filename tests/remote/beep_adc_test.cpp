// The beeper's timer set-up and on/off steps, and the battery and NTC measurement.
#include <gtest/gtest.h>

#include "ADC.h"
#include "AlgolNtc.h"
#include "Beep.h"
#include "modules_on_board.h"
#include "vmcu/cpu.h"

using namespace remotetest;

namespace {

bool toneOn() {
    return (TIM3->CCER.value & TIM_CCER_CC4E) != 0;
}

TEST(Beeper, InitProgramsA1kHzSquareWaveOnTim3Channel4) {
    resetAll();
    Beep.Init(2000);
    EXPECT_EQ(TIM3->PSC.value, 99u);
    EXPECT_EQ(TIM3->ARR.value, 499u);
    EXPECT_EQ(TIM3->CCR4.value, 249u);
    EXPECT_TRUE(TIM3->CR1.value & TIM_CR1_CEN);
    EXPECT_EQ((GPIOC->MODER.value >> 18) & 3u, 2u);    // PC9 alternate function
    EXPECT_EQ((GPIOC->AFR[1].value >> 4) & 0xFu, 2u);  // AF2: TIM3
    EXPECT_EQ(Beep.BeepStatus, eBEEP_MUTE);
}

TEST(Beeper, AKeyBeepSoundsForExactlyOneStep) {
    resetAll();
    Beep.Init(2000);
    std::vector<bool> steps;
    Beep.eTaskBeep();
    steps.push_back(toneOn());
    Beep.SetKeyboardBeep();
    for (int i = 0; i < 3; ++i) {
        Beep.eTaskBeep();
        steps.push_back(toneOn());
    }
    EXPECT_EQ(steps, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(rec().delays, std::vector<uint32_t>{20});
}

TEST(Beeper, SosStatusLeavesTheToneAlone) {
    resetAll();
    Beep.Init(2000);
    Beep.SetKeyboardBeep();
    Beep.eTaskBeep();
    Beep.SetSosBeep();
    Beep.eTaskBeep();
    EXPECT_TRUE(toneOn());
    Beep.eTaskBeep();
    EXPECT_TRUE(toneOn());
    Beep.BeepStatus = eBEEP_MUTE;
    Beep.eTaskBeep();
    EXPECT_FALSE(toneOn());
}

// NTC readings: R = 10k * adc / (4096 - adc).
TEST(Ntc, ConvertsByTheBParameterEquation) {
    EXPECT_EQ(CalTemperatrueNTC(2048), 25);
    EXPECT_EQ(CalTemperatrueNTC(0), -272);
    EXPECT_EQ(CalTemperatrueNTC(1000), 53);  // R = 3.23 kOhm
    EXPECT_EQ(CalTemperatrueNTC(3000), 4);   // R = 27.4 kOhm
    EXPECT_EQ(CalTemperatrueNTC(4095), -89);
    EXPECT_EQ(CalTemperatrueNTC(65535), -89);  // out of range is taken as full scale
}

class Measurement : public ::testing::Test {
  protected:
    void SetUp() override {
        resetAll();
        Adc.Init();
    }
    // Enough steps for every slot of every channel to hold a sample of the current inputs, one each 100 ms as
    // the LED task takes them (each step collects the conversion the step before started).
    void fill() {
        for (int i = 0; i < TOTAL_CHANNEL * SAMPLE_TIMES + TOTAL_CHANNEL; ++i) {
            vmcu::step(100 * vmcu::kTicksPerMs);
            Adc.eTaskADC();
        }
    }
};

// The raw value whose average gives the battery voltage u = raw * 8057 / 10000 * 1274 / 1000 (integers).
uint16_t rawForBattery(uint32_t mv) {
    for (uint16_t raw = 0; raw < 4096; ++raw)
        if ((uint32_t)raw * 8057 / 10000 * 1274 / 1000 >= mv) return raw;
    return 4095;
}

struct BatteryCase {
    uint32_t mv;
    uint16_t level;
};

class BatteryLevel : public Measurement, public ::testing::WithParamInterface<BatteryCase> {};

TEST_P(BatteryLevel, FollowsTheThresholds) {
    setAdcInput(10, rawForBattery(GetParam().mv));
    fill();
    EXPECT_EQ(BatteryVol, GetParam().level);
}

INSTANTIATE_TEST_SUITE_P(Thresholds, BatteryLevel,
                         ::testing::Values(BatteryCase{4000, 4}, BatteryCase{3800, 3}, BatteryCase{3600, 2},
                                           BatteryCase{3400, 1}, BatteryCase{3300, 0}));

TEST_F(Measurement, ThresholdEdges) {
    // u = 3999 and 3399 are not reachable exactly from 12-bit readings; the nearest below each edge is used.
    uint16_t at4000 = rawForBattery(4000);
    setAdcInput(10, at4000 - 1);
    fill();
    EXPECT_EQ(BatteryVol, 3);
    setAdcInput(10, rawForBattery(3400) - 1);
    fill();
    EXPECT_EQ(BatteryVol, 0);
}

TEST_F(Measurement, NtcAtTwentyFiveDegreesGivesEighteenAmbient) {
    setAdcInput(12, 2048);
    fill();
    EXPECT_EQ(AmbientTemperature, 18);
    setAdcInput(12, 0);
    fill();
    EXPECT_EQ(AmbientTemperature, -279);
}

TEST_F(Measurement, OneFilledSlotAveragesToAFifth) {
    setAdcInput(10, 1000);
    Adc.Init();  // starts a conversion of channel 10
    vmcu::step(100 * vmcu::kTicksPerMs);
    Adc.eTaskADC();  // and this collects it
    EXPECT_EQ(Adc.AdcR.Avg[0], 200);
    EXPECT_EQ(Adc.AdcR.Vol[0], 200u * 8057 / 10000);
}

TEST_F(Measurement, GetAdcTagsTheCollectedConversion) {
    EXPECT_EQ(Adc.Get_ADC(0) / 4096, 3);
    EXPECT_EQ(Adc.Get_ADC(1) / 4096, 0);
}

}  // namespace
