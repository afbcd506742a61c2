// ADC1: conversion time and results for the board's inputs and the internal channels.
#include "periph_fixture.h"
#include "vmcu/periph/analog.h"

namespace periph_test {
namespace {

using vmcu::analog;

class AdcTest : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        // The clocks come first because the ADC prescaler below divides PCLK2: 50 MHz / 4 gives
        // the 12.5 MHz on which the conversion-time test bases its tick count.
        setClocks(4, 2);
        configurePin(GPIOC, 0, Mode::Analog);
        configurePin(GPIOC, 2, Mode::Analog);
        RCC->APB2ENR |= RCC_APB2ENR_ADC1EN;
        ADC->CCR = 1u << ADC_CCR_ADCPRE_Pos | ADC_CCR_TSVREFE;  // PCLK2 / 4 = 12.5 MHz
        ADC1->SMPR1 = 0x07FFFFFFu;                              // 480 cycles on channels 10..18
        ADC1->CR2 = ADC_CR2_ADON;
    }
    void TearDown() override {
        // Voltages and chip temperature are set on the analog model, not in ADC registers, so they
        // are put back here to keep one test's inputs out of the next. The loop stops at 16
        // because the channels above it are internal and have no pin voltage.
        for (unsigned ch = 0; ch < 16; ++ch) analog().setVoltage(ch, 0.0);
        analog().setChipTemperature(25.0);
        BoardTest::TearDown();
    }
    // Polls without a timeout, so the ADC must be on or the loop never ends. Reading DR also
    // clears EOC, which makes the next call wait for its own conversion instead of seeing the old
    // flag.
    static std::uint32_t convert(unsigned channel) {
        ADC1->SQR3 = channel;
        ADC1->CR2 |= ADC_CR2_SWSTART;
        while (!(ADC1->SR & ADC_SR_EOC)) {
        }
        return ADC1->DR;
    }
};

TEST_F(AdcTest, ConversionTakesSamplingPlusTwelveCycles) {
    ADC1->SQR3 = 10;
    // One tick is 10 ns: 480 sampling plus 12 conversion cycles at 12.5 MHz last 39.36 us, or 3936
    // ticks.
    const vmcu::Ticks start = vmcu::now();
    ADC1->CR2 |= ADC_CR2_SWSTART;
    EXPECT_EQ(ADC1->SR & ADC_SR_EOC, 0u);
    while (!(ADC1->SR & ADC_SR_EOC)) __NOP();
    // 492 cycles of 12.5 MHz: 39.36 us.
    EXPECT_GE(vmcu::now() - start, 3936u);
    EXPECT_LE(vmcu::now() - start, 3936u + 6);  // one poll: a register read and a NOP
    EXPECT_NE(ADC1->SR & ADC_SR_STRT, 0u);
    (void)static_cast<std::uint32_t>(ADC1->DR);
    EXPECT_EQ(ADC1->SR & ADC_SR_EOC, 0u);  // reading the result clears EOC
}

// Codes are 12-bit fractions of the 3.3 V reference: 1.65 V gives 2048, 1.0 V gives 1241, and
// anything above the reference stays at 4095. The sensor's 124 codes between 25 and 65 degrees are
// about 0.1 V, or 2.5 mV a degree.
struct InputCase {
    const char* name;
    unsigned channel;
    double volts;
    double celsius;
    std::uint32_t code;
};
void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.name;
}

class AdcInput : public AdcTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(AdcInput, ConvertsTheVoltageAgainstTheReference) {
    const InputCase& c = GetParam();
    if (c.channel < 16) analog().setVoltage(c.channel, c.volts);
    analog().setChipTemperature(c.celsius);
    EXPECT_EQ(convert(c.channel), c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AdcInput,
    ::testing::Values(InputCase{"Battery", 10, 1.65, 25, 2048}, InputCase{"Ground", 10, 0.0, 25, 0},
                      InputCase{"FullScale", 12, 3.3, 25, 4095},
                      InputCase{"AboveReference", 12, 4.0, 25, 4095}, InputCase{"Ntc", 12, 1.0, 25, 1241},
                      InputCase{"SensorAt25", 18, 0, 25, 943}, InputCase{"SensorAt65", 18, 0, 65, 1067},
                      InputCase{"SensorOnChannel16", 16, 0, 25, 943}, InputCase{"Vrefint", 17, 0, 25, 1502}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdcTest, InternalChannelsNeedTheSensorEnabled) {
    // Rewrites CCR with the prescaler alone, which drops TSVREFE; the conversion must still
    // finish, or convert() would hang.
    ADC->CCR = 1u << ADC_CCR_ADCPRE_Pos;
    EXPECT_EQ(convert(18), 0u);
    EXPECT_TRUE(logged("TSVREFE off"));
}

TEST_F(AdcTest, StartIsIgnoredWhileTheAdcIsOff) {
    ADC1->CR2 = 0;
    ADC1->CR2 = ADC_CR2_SWSTART;
    // 10'000 ticks are 100 us, over twice the length of a conversion, so a start wrongly accepted
    // would have set EOC by now.
    spinUntil(vmcu::now() + 10'000);
    EXPECT_EQ(ADC1->SR & ADC_SR_EOC, 0u);
}

TEST_F(AdcTest, EndOfConversionInterrupt) {
    static unsigned interrupts;
    // The counter is static so that the captureless handler can reach it, and it is cleared here
    // because it outlives a single run of the test.
    interrupts = 0;
    onInterrupt(ADC_IRQn, [] {
        if (ADC1->SR & ADC_SR_EOC) {
            (void)static_cast<std::uint32_t>(ADC1->DR);
            ++interrupts;
        }
    });
    ADC1->CR1 = ADC_CR1_EOCIE;
    ADC1->SQR3 = 12;
    ADC1->CR2 |= ADC_CR2_SWSTART;
    __WFI();
    EXPECT_EQ(interrupts, 1u);
}

TEST_F(AdcTest, ResolutionAndLeftAlignment) {
    analog().setVoltage(10, 1.65);
    ADC1->CR1 = 2u << ADC_CR1_RES_Pos;  // 8 bits
    EXPECT_EQ(convert(10), 128u);
    // Left alignment moves the 12-bit result to the top of the 16-bit register, hence the shift by
    // 4; in the 8-bit case above, 2048 loses its low four bits and becomes 128.
    ADC1->CR2 |= ADC_CR2_ALIGN;
    ADC1->CR1 = 0;
    EXPECT_EQ(convert(10), 2048u << 4);
}

}  // namespace
}  // namespace periph_test
