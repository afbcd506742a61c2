// The clock tree as RCC_GetClocksFreq computes it from the RCC registers, and the fields the clock set-up
// calls write.
#include <gtest/gtest.h>

#include "register_blocks.h"
#include "stm32f4xx_rcc.h"

namespace {

constexpr uint32_t kMHz = 1000000;

// PLLCFGR contents for source, M, N, P (2/4/6/8), Q and R.
constexpr uint32_t pllcfgr(bool hse, uint32_t m, uint32_t n, uint32_t p, uint32_t q, uint32_t r) {
    return m | n << 6 | ((p / 2 - 1) << 16) | (hse ? RCC_PLLCFGR_PLLSRC : 0u) | q << 24 | r << 28;
}

struct ClockCase {
    const char* name;
    uint32_t pllcfgr;
    uint32_t cfgr;  // SWS as the hardware reports the switch, plus prescalers
    uint32_t sysclk, hclk, pclk1, pclk2;
};

void PrintTo(const ClockCase& c, std::ostream* os) {
    *os << c.name;
}

class RccClocks : public ::testing::TestWithParam<ClockCase> {
  protected:
    void SetUp() override { spltest::detach((*RCC)); }
};

TEST_P(RccClocks, FrequenciesFollowTheRegisters) {
    const ClockCase& c = GetParam();
    RCC->PLLCFGR = c.pllcfgr;
    RCC->CFGR = c.cfgr;
    RCC_ClocksTypeDef clocks{};
    RCC_GetClocksFreq(&clocks);
    EXPECT_EQ(clocks.SYSCLK_Frequency, c.sysclk);
    EXPECT_EQ(clocks.HCLK_Frequency, c.hclk);
    EXPECT_EQ(clocks.PCLK1_Frequency, c.pclk1);
    EXPECT_EQ(clocks.PCLK2_Frequency, c.pclk2);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, RccClocks,
    ::testing::Values(
        ClockCase{"ResetHsi", RCC_PLLCFGR_RESET, 0, 16 * kMHz, 16 * kMHz, 16 * kMHz, 16 * kMHz},
        // The application's tree: HSI / 16 * 200 / 2, AHB /1, APB1 /4, APB2 /2.
        ClockCase{"Pll100Apb25Apb50", pllcfgr(false, 16, 200, 2, 7, 2), RCC_CFGR_SWS_PLL | 0x1400 | 0x8000,
                  100 * kMHz, 100 * kMHz, 25 * kMHz, 50 * kMHz},
        // The reset-time tree: HSI / 16 * 400 / 4, APB1 /2, APB2 /1.
        ClockCase{"Pll100Apb50Apb100", pllcfgr(false, 16, 400, 4, 7, 2), RCC_CFGR_SWS_PLL | 0x1000,
                  100 * kMHz, 100 * kMHz, 50 * kMHz, 100 * kMHz},
        ClockCase{"HseAhbDiv512", RCC_PLLCFGR_RESET, RCC_CFGR_SWS_HSE | 0xF0, HSE_VALUE, HSE_VALUE / 512,
                  HSE_VALUE / 512, HSE_VALUE / 512},
        ClockCase{"HsiAhbDiv4Apb16", RCC_PLLCFGR_RESET, RCC_CFGR_SWS_HSI | 0x90 | 0x1C00 | 0xC000, 16 * kMHz,
                  4 * kMHz, 250000, 500000},
        ClockCase{"PllFromHse", pllcfgr(true, 25, 400, 4, 8, 2), RCC_CFGR_SWS_PLL, 100 * kMHz, 100 * kMHz,
                  100 * kMHz, 100 * kMHz},
        ClockCase{"PllROutput", pllcfgr(false, 8, 192, 2, 4, 3), RCC_CFGR_SWS_PLLR, 128 * kMHz, 128 * kMHz,
                  128 * kMHz, 128 * kMHz},
        // M = 0 is not a valid setting: no clock rather than a division by zero.
        ClockCase{"InvalidPllM", pllcfgr(false, 0, 200, 2, 7, 2), RCC_CFGR_SWS_PLL, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

class RccConfig : public ::testing::Test {
  protected:
    void SetUp() override { spltest::detach((*RCC)); }
};

// The clock set-up sequence of the application writes the fields the manual defines; once the hardware
// reports the PLL as system clock the tree reads 100/100/25/50 MHz.
TEST_F(RccConfig, ApplicationClockSetUpWritesPllAndPrescalers) {
    RCC_DeInit();
    EXPECT_EQ(static_cast<uint32_t>(RCC->PLLCFGR), RCC_PLLCFGR_RESET);
    EXPECT_TRUE(RCC->CR & RCC_CR_HSION);

    RCC_HCLKConfig(RCC_SYSCLK_Div1);
    RCC_PCLK1Config(RCC_HCLK_Div4);
    RCC_PCLK2Config(RCC_HCLK_Div2);
    RCC_PLLConfig(RCC_PLLSource_HSI, 16, 200, 2, 7);
    RCC_PLLCmd(ENABLE);
    RCC_SYSCLKConfig(RCC_SYSCLKSource_PLLCLK);

    EXPECT_EQ(static_cast<uint32_t>(RCC->PLLCFGR), pllcfgr(false, 16, 200, 2, 7, 2));  // R keeps its reset 2
    EXPECT_EQ(RCC->CFGR & (RCC_CFGR_HPRE | RCC_CFGR_PPRE1 | RCC_CFGR_PPRE2 | RCC_CFGR_SW),
              0x1400u | 0x8000u | 2u);
    EXPECT_TRUE(RCC->CR & RCC_CR_PLLON);

    RCC->CFGR |= RCC_CFGR_SWS_PLL;  // the switch as the hardware reports it
    EXPECT_EQ(RCC_GetSYSCLKSource(), 0x08);
    RCC_ClocksTypeDef clocks{};
    RCC_GetClocksFreq(&clocks);
    EXPECT_EQ(clocks.SYSCLK_Frequency, 100 * kMHz);
    EXPECT_EQ(clocks.HCLK_Frequency, 100 * kMHz);
    EXPECT_EQ(clocks.PCLK1_Frequency, 25 * kMHz);
    EXPECT_EQ(clocks.PCLK2_Frequency, 50 * kMHz);
}

TEST_F(RccConfig, FlagsAreReadFromTheirRegisters) {
    RCC->CR = RCC_CR_HSIRDY | RCC_CR_PLLRDY;
    RCC->CSR = RCC_CSR_IWDGRSTF | RCC_CSR_LSIRDY;
    EXPECT_EQ(RCC_GetFlagStatus(RCC_FLAG_HSIRDY), SET);
    EXPECT_EQ(RCC_GetFlagStatus(RCC_FLAG_PLLRDY), SET);
    EXPECT_EQ(RCC_GetFlagStatus(RCC_FLAG_HSERDY), RESET);
    EXPECT_EQ(RCC_GetFlagStatus(RCC_FLAG_IWDGRST), SET);
    EXPECT_EQ(RCC_GetFlagStatus(RCC_FLAG_LSIRDY), SET);
    EXPECT_EQ(RCC_GetFlagStatus(RCC_FLAG_SFTRST), RESET);
    RCC_ClearFlag();
    EXPECT_TRUE(RCC->CSR & RCC_CSR_RMVF);
}

}  // namespace
