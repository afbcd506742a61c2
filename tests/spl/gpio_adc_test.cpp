// Pin configuration fields written by GPIO_Init / GPIO_PinAFConfig, and the channel fields written by
// ADC_RegularChannelConfig, on register blocks that only store.
#include <gtest/gtest.h>

#include "register_blocks.h"
#include "stm32f4xx_adc.h"
#include "stm32f4xx_gpio.h"

namespace {

// Checks the pin and ADC channel setup functions by running them on register blocks in plain
// memory and comparing the resulting register words with literal values. The table-driven cases
// detach a fresh block, call the function once and compare the registers; the two plain tests
// build their block locally and let several calls act on it in turn. Since the blocks only store,
// the tests see the last word written and none of the reactions a real peripheral would show.
struct PortState {
    uint32_t moder, otyper, ospeedr, pupdr;
};

// Field order matters, because the table fills these by position; `before` and `after` are whole
// registers, so bits of unselected pins are compared too.
struct GpioCase {
    const char* name;
    PortState before;
    GPIO_InitTypeDef init;
    PortState after;
};

// GoogleTest finds this overload through the namespace of GpioCase, so it must stay beside the
// type; without it a failing case is printed as raw bytes.
void PrintTo(const GpioCase& c, std::ostream* os) {
    *os << c.name;
}

class GpioInit : public ::testing::TestWithParam<GpioCase> {
  protected:
    void SetUp() override { spltest::detach(port_); }
    GPIO_TypeDef port_;
};

// The parameter is const while GPIO_Init takes a non-const pointer, hence the local copy of
// `init`.
TEST_P(GpioInit, WritesTheFieldsOfTheSelectedPinsOnly) {
    const GpioCase& c = GetParam();
    port_.MODER = c.before.moder;
    port_.OTYPER = c.before.otyper;
    port_.OSPEEDR = c.before.ospeedr;
    port_.PUPDR = c.before.pupdr;
    GPIO_InitTypeDef init = c.init;
    GPIO_Init(&port_, &init);
    EXPECT_EQ(static_cast<uint32_t>(port_.MODER), c.after.moder);
    EXPECT_EQ(static_cast<uint32_t>(port_.OTYPER), c.after.otyper);
    EXPECT_EQ(static_cast<uint32_t>(port_.OSPEEDR), c.after.ospeedr);
    EXPECT_EQ(static_cast<uint32_t>(port_.PUPDR), c.after.pupdr);
}

// MODER, OSPEEDR and PUPDR hold two bits per pin, OTYPER one. Pull-up (1) on pins 13 to 15 sets
// bits 26, 28 and 30, which is 0x54000000 and joins the kept 0xAAAA. Alternate mode (2) on pins 3
// to 5 sets bits 7, 9 and 11, giving 0xA80. Case names become test names, so they must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Pins, GpioInit,
    ::testing::Values(GpioCase{"OutputPushPullPin15",
                               {0, 0, 0, 0},
                               {GPIO_Pin_15, GPIO_Mode_OUT, GPIO_Speed_100MHz, GPIO_OType_PP, GPIO_PuPd_UP},
                               {1u << 30, 0, 3u << 30, 1u << 30}},
                      // Three inputs with pull-up next to untouched configured pins.
                      GpioCase{"InputsPins13To15",
                               {0x0000FFFF, 0x0003, 0x0000FFFF, 0x0000AAAA},
                               {0xE000, GPIO_Mode_IN, GPIO_Speed_100MHz, GPIO_OType_PP, GPIO_PuPd_UP},
                               {0x0000FFFF, 0x0003, 0x0000FFFF, 0x5400AAAA}},
                      // Inputs leave speed and output type as they were (an input does not drive).
                      GpioCase{"InputKeepsSpeedAndType",
                               {1u << 16 | 1u << 30, 0, 3u << 16 | 3u << 30, 1u << 16 | 1u << 30},
                               {GPIO_Pin_8 | GPIO_Pin_15, GPIO_Mode_IN, GPIO_Speed_100MHz, GPIO_OType_OD,
                                GPIO_PuPd_NOPULL},
                               {0, 0, 3u << 16 | 3u << 30, 0}},
                      GpioCase{"AlternateOpenDrainPins3To5",
                               {0, 0, 0, 0},
                               {GPIO_Pin_3 | GPIO_Pin_4 | GPIO_Pin_5, GPIO_Mode_AF, GPIO_Speed_50MHz,
                                GPIO_OType_OD, GPIO_PuPd_DOWN},
                               {0xA80, 0x38, 0xA80, 0xA80}},
                      GpioCase{"AnalogPin0",
                               {0xFFFFFFFF, 0, 0, 0xFFFFFFFF},
                               {GPIO_Pin_0, GPIO_Mode_AN, GPIO_Speed_2MHz, GPIO_OType_PP, GPIO_PuPd_NOPULL},
                               {0xFFFFFFFF, 0, 0, 0xFFFFFFFC}}),
    [](const ::testing::TestParamInfo<GpioCase>& info) { return std::string(info.param.name); });

// Each pin has four bits, with pins 8 to 15 in AFR[1]. Pin 9 lands at bit 4 and pin 10 at bit 8,
// giving 0x770. AFR[0] starts as all ones to show that the old nibble is cleared first: merely
// OR-ing 5 into pin 3 would leave F.
TEST(GpioAf, SelectsTheNibbleOfTheLowOrHighRegister) {
    GPIO_TypeDef port;
    spltest::detach(port);
    port.AFR[0] = 0xFFFFFFFF;
    GPIO_PinAFConfig(&port, GPIO_PinSource9, GPIO_AF_USART1);
    GPIO_PinAFConfig(&port, GPIO_PinSource10, GPIO_AF_USART1);
    GPIO_PinAFConfig(&port, GPIO_PinSource3, GPIO_AF_SPI1);
    EXPECT_EQ(static_cast<uint32_t>(port.AFR[1]), 0x770u);
    EXPECT_EQ(static_cast<uint32_t>(port.AFR[0]), 0xFFFF5FFFu);
}

// The low half of BSRR sets pins and the high half resets them, so resetting pin 9 writes bit 25,
// 0x02000000. That word replaces the earlier 0x00C0.
TEST(GpioOut, SetAndResetGoThroughBsrr) {
    GPIO_TypeDef port;
    spltest::detach(port);
    GPIO_SetBits(&port, GPIO_Pin_6 | GPIO_Pin_7);
    EXPECT_EQ(static_cast<uint32_t>(port.BSRR), 0x00C0u);
    GPIO_WriteBit(&port, GPIO_Pin_9, Bit_RESET);
    EXPECT_EQ(static_cast<uint32_t>(port.BSRR), 0x02000000u);
    EXPECT_EQ(static_cast<uint32_t>(port.ODR), 0u);  // no read-modify-write of the output register
}

// Registers a case leaves at 0 must come out of the call still zero, so a field written to the
// wrong register fails as well.
struct ChannelCase {
    uint8_t channel, rank, sampleTime;
    uint32_t smpr1, smpr2, sqr1, sqr2, sqr3;
};

// The int conversions make the 8-bit fields print as numbers; streamed directly they would appear
// as characters.
void PrintTo(const ChannelCase& c, std::ostream* os) {
    *os << "channel " << int{c.channel} << " rank " << int{c.rank};
}

class AdcChannel : public ::testing::TestWithParam<ChannelCase> {
  protected:
    void SetUp() override { spltest::detach(adc_); }
    ADC_TypeDef adc_;
};

TEST_P(AdcChannel, PlacesSampleTimeAndSequenceFields) {
    const ChannelCase& c = GetParam();
    ADC_RegularChannelConfig(&adc_, c.channel, c.rank, c.sampleTime);
    EXPECT_EQ(static_cast<uint32_t>(adc_.SMPR1), c.smpr1);
    EXPECT_EQ(static_cast<uint32_t>(adc_.SMPR2), c.smpr2);
    EXPECT_EQ(static_cast<uint32_t>(adc_.SQR1), c.sqr1);
    EXPECT_EQ(static_cast<uint32_t>(adc_.SQR2), c.sqr2);
    EXPECT_EQ(static_cast<uint32_t>(adc_.SQR3), c.sqr3);
}

// Sample times take three bits per channel, channels 10 to 18 in SMPR1 and 0 to 9 in SMPR2:
// channel 18 starts at bit 24, channel 3 at bit 9. Ranks take five bits each, 1 to 6 in SQR3, 7 to
// 12 in SQR2 and 13 to 16 in SQR1, so rank 8 starts at bit 5 and rank 16 at bit 15. The 3-cycle
// setting is coded 0, which is why channel 17 leaves SMPR1 at zero.
INSTANTIATE_TEST_SUITE_P(
    Channels, AdcChannel,
    ::testing::Values(ChannelCase{ADC_Channel_10, 1, ADC_SampleTime_480Cycles, 7, 0, 0, 0, 10},
                      ChannelCase{ADC_Channel_18, 1, ADC_SampleTime_480Cycles, 7u << 24, 0, 0, 0, 18},
                      ChannelCase{ADC_Channel_3, 8, ADC_SampleTime_15Cycles, 0, 1u << 9, 0, 3u << 5, 0},
                      ChannelCase{ADC_Channel_17, 16, ADC_SampleTime_3Cycles, 0, 0, 17u << 15, 0, 0},
                      // Invalid rank or channel: nothing is written.
                      ChannelCase{ADC_Channel_10, 0, ADC_SampleTime_480Cycles, 0, 0, 0, 0, 0},
                      ChannelCase{ADC_Channel_10, 17, ADC_SampleTime_480Cycles, 0, 0, 0, 0, 0},
                      ChannelCase{19, 1, ADC_SampleTime_480Cycles, 0, 0, 0, 0, 0}));

}  // namespace
