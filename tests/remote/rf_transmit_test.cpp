// The 433 MHz transmitter tick by tick: frame bytes, the waveform on the modulation line (PB8) as TIM4's
// interrupt drives it, repetitions, and how requests are taken, replaced and kept until the link is free. The
// waveform is also decoded the way the light bar does.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Clock.h"
#include "modules_on_board.h"
#include "vboard/bench.h"
#include "vdev/rf_decoder.h"
#include "vmcu/periph/pins.h"
#include "vmcu/periph/system.h"

using namespace remotetest;

namespace {

// The transmitter's tick: TIM4's update interrupt.
constexpr vmcu::Ticks kTick = 500 * vmcu::kTicksPerUs;

// The middle of the next tick. A transmission's start sets the timer going with an update event, so its
// tick 1 comes at once and the others follow every kTick.
vmcu::Ticks g_nextSample = 0;

// After a call that may have started a transmission: a fresh start has the counter still near zero (every
// other call here is made in the middle of a tick).
void followTheTimer() {
    if ((TIM4->CR1 & TIM_CR1_CEN) && TIM4->CNT < 10) g_nextSample = vmcu::now() + kTick / 2;
}

// The RF task's step: takes a pending request, starting a transmission when the link is free.
void startNext() {
    RF433.SetTransmitDataAndStart();
    followTheTimer();
}

// The chip's unique ID.
void setUid(const vmcu::UniqueId::Bytes& bytes) {
    vmcu::uniqueId().set(bytes);
}

// The level of the modulation line in each of the next n ticks, seen in the middle of the tick.
std::vector<bool> runTicks(int n) {
    std::vector<bool> line;
    for (int i = 0; i < n; ++i) {
        vboard::spinUntil(g_nextSample);
        g_nextSample += kTick;
        line.push_back(vmcu::pins().level(vboard::t60::kRfModulation));
    }
    return line;
}

// The waveform of one frame as the light bar expects it, tick 1 first.
std::vector<bool> expectedFrame(std::array<uint8_t, 4> bytes) {
    std::vector<bool> w(23, false);
    bool last = false;
    for (int k = 0; k < 32; ++k) {
        last = (bytes[static_cast<unsigned>(k / 8)] >> (k % 8)) & 1;
        w.push_back(true);
        w.push_back(last);
        w.push_back(false);
    }
    w.resize(119);
    for (int i = 0; i < (last ? 3 : 2); ++i) w.push_back(true);
    return w;
}

class RfTransmit : public ::testing::Test {
  protected:
    void SetUp() override {
        resetAll();
        HSI_Init(16, 200, 2, 7);  // the firmware's clocks: TIM4 ticks every 500 us
        RF433.InitRF433();
        setUid({0x01, 0x02, 0x04, 0x08, 0, 0, 0, 0, 0, 0, 0, 0});
        ByDay = 1;
    }
    void request(uint8_t screen) {
        RF433.SetTransmitDataFlag(eKEY_CODE_NEXT, screen);
        startNext();
    }
    std::array<uint8_t, 4> sentBytes() {
        return {RF433.SendCode.Buffer[0], RF433.SendCode.Buffer[1], RF433.SendCode.Buffer[2],
                RF433.SendCode.Buffer[3]};
    }
};

struct FrameCase {
    uint8_t screen;
    uint8_t byDay;
    uint8_t codeByte;
};

class RfFrameBytes : public RfTransmit, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(RfFrameBytes, FoldsTheUniqueIdAndMarksNightModes) {
    ByDay = GetParam().byDay;
    request(GetParam().screen);
    EXPECT_EQ(sentBytes(), (std::array<uint8_t, 4>{0x0F, 0x00, 0x00, GetParam().codeByte}));
    EXPECT_EQ(rec().delays, std::vector<uint32_t>{300});
}

INSTANTIATE_TEST_SUITE_P(Codes, RfFrameBytes,
                         ::testing::Values(FrameCase{5, 1, 0x05}, FrameCase{5, 0, 0x85},
                                           FrameCase{1, 0, 0x81}, FrameCase{15, 0, 0x8F}, FrameCase{0, 0, 0},
                                           FrameCase{16, 0, 16}, FrameCase{17, 0, 17}, FrameCase{18, 0, 18},
                                           FrameCase{32, 0, 32}, FrameCase{34, 0, 34}, FrameCase{85, 0, 85},
                                           FrameCase{170, 0, 170}));

TEST_F(RfTransmit, IdentityFoldsEachWordOfTheUniqueId) {
    setUid({0x11, 0x22, 0x33, 0x44, 0xA0, 0x0B, 0xC0, 0x0D, 0xFF, 0x00, 0xFF, 0x01});
    request(3);
    EXPECT_EQ(sentBytes(),
              (std::array<uint8_t, 4>{0x11 ^ 0x22 ^ 0x33 ^ 0x44, 0xA0 ^ 0x0B ^ 0xC0 ^ 0x0D, 0x01, 3}));
}

TEST_F(RfTransmit, StartsTim4At500Microseconds) {
    request(5);
    EXPECT_EQ(TIM4->PSC.value, 99u);
    EXPECT_EQ(TIM4->ARR.value, 249u);
    EXPECT_TRUE(TIM4->DIER.value & TIM_DIER_UIE);
    EXPECT_TRUE(TIM4->CR1.value & TIM_CR1_CEN);
}

struct WaveCase {
    uint8_t screen;
    uint8_t byDay;
    int frameTicks;
};

class RfWaveform : public RfTransmit, public ::testing::WithParamInterface<WaveCase> {};

TEST_P(RfWaveform, FiveFramesOfSyncGapBitsAndTrailingPulseThenTheLineStaysHigh) {
    ByDay = GetParam().byDay;
    request(GetParam().screen);
    auto bytes = sentBytes();
    std::vector<bool> frame = expectedFrame(bytes);
    ASSERT_EQ(static_cast<int>(frame.size()), GetParam().frameTicks);

    std::vector<bool> line = runTicks(5 * GetParam().frameTicks + 40);
    std::vector<bool> expected;
    for (int i = 0; i < 5; ++i) expected.insert(expected.end(), frame.begin(), frame.end());
    expected.resize(line.size(), true);
    EXPECT_EQ(line, expected);
    EXPECT_EQ(RF433.SendCtrl.SendFinishFlag, 1);
    EXPECT_EQ(RF433.SendCtrl.SendTimesCnt, 5);

    // The light bar decodes five identical frames, each beginning at its first data edge.
    std::vector<vdev::RfFrame> frames;
    vdev::RfDecoder decoder([&](const vdev::RfFrame& f) { frames.push_back(f); });
    decoder.edge(false, 0, true);
    for (std::size_t i = 0; i < line.size(); ++i) decoder.edge(line[i], (i + 1) * kTick, true);
    ASSERT_EQ(frames.size(), 5u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].bytes, bytes);
        EXPECT_EQ(frames[i].start, (24 + i * GetParam().frameTicks) * kTick);
    }
    EXPECT_EQ(frames[0].code(), GetParam().screen);
    EXPECT_EQ(frames[0].night(), GetParam().byDay == 0 && GetParam().screen <= 15);

    // Stopped by the RF task: idle, line high.
    RF433.DisableTransmitTimer();
    EXPECT_EQ(RF433.SendCtrl.SendBusying, 0);
    EXPECT_FALSE(TIM4->CR1.value & TIM_CR1_CEN);
    EXPECT_TRUE(outputBit(GPIOB, 8));
}

// 0x05 ends with bit 7 = 0 (121 ticks), 0x85 and 170 with 1 (122 ticks).
INSTANTIATE_TEST_SUITE_P(Frames, RfWaveform,
                         ::testing::Values(WaveCase{5, 1, 121}, WaveCase{5, 0, 122}, WaveCase{170, 1, 122},
                                           WaveCase{16, 0, 121}));

TEST_F(RfTransmit, ASecondRequestDuringTheWaitReplacesTheCodeInTheSameTransmission) {
    rec().onDelay = [](uint32_t) { RF433.SetTransmitDataFlag(eKEY_CODE_NEXT, 7); };
    request(6);
    EXPECT_EQ(RF433.SendCode.Buffer[3], 7);
    rec().onDelay = nullptr;
    runTicks(30);  // the transmission is running
    uint32_t ticks = Time4IntCnt;
    startNext();                    // nothing left to take: the second request went out in this frame
    EXPECT_EQ(Time4IntCnt, ticks);  // not restarted
    EXPECT_EQ(rec().delays, std::vector<uint32_t>{300});
}

TEST_F(RfTransmit, ARequestAfterTheTransmissionWasStoppedIsSent) {
    request(6);
    runTicks(5 * 122);
    RF433.DisableTransmitTimer();
    request(8);
    EXPECT_EQ(RF433.SendCode.Buffer[3], 8);
    EXPECT_EQ(Time4IntCnt, 1u);  // restarted: its tick 1 came with the timer's start
    runTicks(1);
    EXPECT_FALSE(outputBit(GPIOB, 8));  // the new sync gap
}

TEST_F(RfTransmit, ARequestWhoseWaitEndsAfterTheLastRepetitionStopsItAndIsSent) {
    request(6);
    runTicks(5 * 122);
    EXPECT_EQ(RF433.SendCtrl.SendFinishFlag, 1);
    request(8);
    EXPECT_EQ(RF433.SendCode.Buffer[3], 8);
    EXPECT_EQ(Time4IntCnt, 1u);  // restarted: its tick 1 came with the timer's start
    EXPECT_EQ(RF433.SendCtrl.SendFinishFlag, 0);
    EXPECT_EQ(RF433.SendCtrl.SendTimesCnt, 0);
}

TEST_F(RfTransmit, ARequestWhoseWaitEndsOnTheAirIsKeptANewerOneReplacesItAndItGoesOutWhenTheLinkIsFree) {
    request(6);
    runTicks(30);
    request(8);  // waits 300 ms, finds the link on the air
    EXPECT_EQ(RF433.SendCode.Buffer[3], 6);
    RF433.SetTransmitDataFlag(eKEY_CODE_NEXT, 9);
    startNext();  // still on the air; the kept request has served its wait
    EXPECT_EQ(RF433.SendCode.Buffer[3], 6);
    runTicks(5 * 121);
    startNext();
    EXPECT_EQ(RF433.SendCode.Buffer[3], 9);
    EXPECT_EQ(Time4IntCnt, 1u);  // started: its tick 1 came with the timer's start
    EXPECT_EQ(rec().delays, (std::vector<uint32_t>{300, 300}));
    startNext();  // nothing left
    EXPECT_EQ(rec().delays.size(), 2u);
}

// Finish the running transmission and let the RF task take the next request.
uint8_t sendNext() {
    runTicks(5 * 122);
    startNext();
    return RF433.SendCode.Buffer[3];
}

TEST_F(RfTransmit, ThePowerOnFrameIsSentOnceFromSecondFive) {
    SystemSecondCnt = 4;
    RF433.DisableTransmitTimer();
    startNext();
    EXPECT_TRUE(rec().delays.empty());
    SystemSecondCnt = 5;
    RF433.DisableTransmitTimer();
    startNext();
    EXPECT_EQ(RF433.SendCode.Buffer[3], eKEY_CODE_POWER_ON);
    SystemSecondCnt = 6;
    RF433.DisableTransmitTimer();
    startNext();
    EXPECT_EQ(rec().delays, std::vector<uint32_t>{300});
}

TEST_F(RfTransmit, AKeyDuringThePowerOnFramesWaitFollowsIt) {
    SystemSecondCnt = 5;
    RF433.DisableTransmitTimer();
    rec().onDelay = [](uint32_t) { RF433.SetTransmitDataFlag(eKEY_CODE_NEXT, 7); };
    startNext();
    rec().onDelay = nullptr;
    EXPECT_EQ(RF433.SendCode.Buffer[3], eKEY_CODE_POWER_ON);
    EXPECT_EQ(sendNext(), 7);
}

TEST_F(RfTransmit, TheCodeOnTheAirWhenThePowerOnFrameIsDueIsSentAgainAfterIt) {
    SystemSecondCnt = 5;
    request(6);
    RF433.DisableTransmitTimer();
    EXPECT_EQ(sendNext(), eKEY_CODE_POWER_ON);
    EXPECT_EQ(sendNext(), 6);
}

TEST_F(RfTransmit, PowerSwitchDrivesPb9LowAndReleasesIt) {
    RF433.PowerOn();
    EXPECT_TRUE(isOutput(GPIOB, 9));
    EXPECT_FALSE(outputBit(GPIOB, 9));
    RF433.PowerOff();
    EXPECT_FALSE(isOutput(GPIOB, 9));
    EXPECT_TRUE(outputBit(GPIOB, 9));
}

}  // namespace
