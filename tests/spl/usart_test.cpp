// USART_Init: the baud-rate register from the bus clock, and the line settings.
#include <gtest/gtest.h>

#include "register_blocks.h"
#include "stm32f4xx_rcc.h"
#include "stm32f4xx_usart.h"

namespace {

constexpr uint32_t kMHz = 1000000;

// Runs the system clock at 100 MHz from the PLL with the given APB2 prescaler (APB1 at /4).
void setApb2(uint32_t rccHclkDiv) {
    // HSI 16 MHz / 16 * 200 / 2 gives 100 MHz. P = 2 is encoded as 0 and the HSI source as a clear
    // PLLSRC bit, so neither needs a term here.
    RCC->PLLCFGR = 16u | 200u << 6 | 2u << RCC_PLLCFGR_PLLR_Pos;  // M 16, N 200, P 2, R 2
    // The RCC_HCLK_DivN constants are placed for the APB1 field; the APB2 field lies three bits
    // higher, hence the shift. RCC_HCLK_Div4 is 0x1400 for APB1 and 0xA000 for APB2. The AHB
    // prescaler bits stay 0, so HCLK equals the system clock.
    RCC->CFGR = RCC_CFGR_SWS_PLL | RCC_HCLK_Div4 | rccHclkDiv << 3;
}

struct BaudCase {
    uint32_t apb2Div;  // RCC_HCLK_DivN
    // The clock expected from apb2Div; the test checks it against the computed tree and does not
    // set it.
    uint32_t pclk2;
    uint32_t baud;
    bool over8;
    // Mantissa in bits 15:4, fraction in bits 3:0.
    uint32_t brr;
};

void PrintTo(const BaudCase& c, std::ostream* os) {
    *os << c.baud << " at " << c.pclk2 << " Hz" << (c.over8 ? " oversampling 8" : "");
}

class UsartBaud : public ::testing::TestWithParam<BaudCase> {
  protected:
    void SetUp() override {
        // Detached registers keep the SWS bits that setApb2 writes, which real hardware treats as
        // read-only. Clearing also removes an OVER8 bit left by an earlier case.
        spltest::detach((*RCC));
        spltest::detach((*USART1));
    }
};

TEST_P(UsartBaud, BrrIsTheRoundedDivider) {
    const BaudCase& c = GetParam();
    setApb2(c.apb2Div);
    RCC_ClocksTypeDef clocks{};
    RCC_GetClocksFreq(&clocks);
    // Fatal on purpose: with a different bus clock the BRR comparison below would mean nothing.
    ASSERT_EQ(clocks.PCLK2_Frequency, c.pclk2);

    // The init structure has no oversampling member, so the mode has to be in CR1 before
    // USART_Init computes the divider.
    USART_OverSampling8Cmd(USART1, c.over8 ? ENABLE : DISABLE);
    USART_InitTypeDef init;
    // Fills the members that the test does not set; the local structure starts out uninitialised.
    USART_StructInit(&init);
    init.USART_BaudRate = c.baud;
    USART_Init(USART1, &init);
    EXPECT_EQ(static_cast<uint32_t>(USART1->BRR), c.brr);
}

// With 16-fold oversampling the register equals fck / baud rounded to the nearest integer: 50 MHz
// / 9600 = 5208.33, so 5208 or 0x1458. At 284576 baud it is 175.7, so 176 or 0x0B0.
INSTANTIATE_TEST_SUITE_P(
    Rates, UsartBaud,
    ::testing::Values(
        // USARTDIV = fck / (16 * baud): 13.56 -> 13 + 9/16, 27.13 -> 27 + 2/16, 54.25 -> 54 + 4/16.
        BaudCase{RCC_HCLK_Div4, 25 * kMHz, 115200, false, 0x0D9},
        BaudCase{RCC_HCLK_Div2, 50 * kMHz, 115200, false, 0x1B2},
        BaudCase{RCC_HCLK_Div1, 100 * kMHz, 115200, false, 0x364},
        BaudCase{RCC_HCLK_Div2, 50 * kMHz, 9600, false, 0x1458},
        // 10.98: the fraction rounds up to 16/16 and carries into the mantissa (11 + 0/16).
        BaudCase{RCC_HCLK_Div2, 50 * kMHz, 284576, false, 0x0B0},
        // Oversampling by 8: USARTDIV = fck / (8 * baud) = 54.25 -> 54 + 2/8, fraction in bits 2:0.
        BaudCase{RCC_HCLK_Div2, 50 * kMHz, 115200, true, 0x362}));

class UsartInit : public ::testing::Test {
  protected:
    void SetUp() override {
        spltest::detach((*RCC));
        spltest::detach((*USART1));
        spltest::detach((*USART2));
    }
};

TEST_F(UsartInit, UsesTheApb1ClockForUsart2) {
    setApb2(RCC_HCLK_Div2);  // APB1 at 25 MHz
    USART_InitTypeDef init;
    USART_StructInit(&init);
    init.USART_BaudRate = 115200;
    USART_Init(USART2, &init);
    // APB2 runs at 50 MHz here, so a divider taken from the wrong bus would read 0x1B2.
    EXPECT_EQ(static_cast<uint32_t>(USART2->BRR), 0x0D9u);
}

TEST_F(UsartInit, WritesLineSettingsAndKeepsOtherControlBits) {
    setApb2(RCC_HCLK_Div2);
    // Each register starts with line settings the defaults must clear (M, PCE, STOP, CTSE) next to
    // interrupt enables that USART_Init has to preserve (RXNEIE, EIE). TE and RE are absent here
    // and come from the default mode.
    USART1->CR1 = USART_CR1_RXNEIE | USART_CR1_M | USART_CR1_PCE;
    USART1->CR2 = USART_CR2_STOP;
    USART1->CR3 = USART_CR3_CTSE | USART_CR3_EIE;
    USART_InitTypeDef init;
    USART_StructInit(&init);
    init.USART_BaudRate = 115200;
    USART_Init(USART1, &init);
    EXPECT_EQ(static_cast<uint32_t>(USART1->CR1), USART_CR1_RXNEIE | USART_CR1_TE | USART_CR1_RE);
    EXPECT_EQ(static_cast<uint32_t>(USART1->CR2), 0u);
    EXPECT_EQ(static_cast<uint32_t>(USART1->CR3), USART_CR3_EIE);
}

TEST_F(UsartInit, ZeroBaudRateLeavesBrrAlone) {
    setApb2(RCC_HCLK_Div2);
    // A plausible earlier divider, 115200 baud at 50 MHz, which must survive because a baud rate
    // of 0 allows no division.
    USART1->BRR = 0x1B2;
    USART_InitTypeDef init;
    USART_StructInit(&init);
    init.USART_BaudRate = 0;
    USART_Init(USART1, &init);
    EXPECT_EQ(static_cast<uint32_t>(USART1->BRR), 0x1B2u);
}

TEST_F(UsartInit, InterruptStatusNeedsFlagAndEnable) {
    USART_ITConfig(USART1, USART_IT_RXNE, ENABLE);
    USART_ITConfig(USART1, USART_IT_TC, ENABLE);
    EXPECT_EQ(static_cast<uint32_t>(USART1->CR1), USART_CR1_RXNEIE | USART_CR1_TCIE);
    // The detached status register takes this value as it stands, so flags can be raised without
    // any traffic.
    USART1->SR = USART_SR_RXNE | USART_SR_TXE;
    EXPECT_EQ(USART_GetITStatus(USART1, USART_IT_RXNE), SET);
    EXPECT_EQ(USART_GetITStatus(USART1, USART_IT_TC), RESET);   // enabled, flag clear
    EXPECT_EQ(USART_GetITStatus(USART1, USART_IT_TXE), RESET);  // flag set, not enabled
    USART_ClearITPendingBit(USART1, USART_IT_TC);
    // Status flags are cleared by writing 0 and unaffected by writing 1. The detached register
    // shows the raw word written: all 16 bits set except TC, bit 6.
    EXPECT_EQ(static_cast<uint32_t>(USART1->SR), 0xFFBFu);  // a 0 only on TC: other flags untouched
}

}  // namespace
