// Unique device ID, flash interface and power control.
#include "periph_fixture.h"
#include "vmcu/periph/system.h"

namespace periph_test {
namespace {

// Checks three small system blocks through their registers: the unique ID, the flash interface and
// the power control. The ID is set from the host side and survives a power-up, so the fixture puts
// the default back after each test, before the board is torn down.
class SystemTest : public BoardTest {
  protected:
    void TearDown() override {
        vmcu::uniqueId().set(vmcu::UniqueId::kDefault);
        BoardTest::TearDown();
    }
};

TEST_F(SystemTest, UniqueIdIsTheHostsTwelveBytesLittleEndian) {
    vmcu::uniqueId().set({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    vmcu::mcu().powerUp({});  // a chip property: resets keep it
    EXPECT_EQ(UID->ID[0], 0x04030201u);
    EXPECT_EQ(UID->ID[1], 0x08070605u);
    EXPECT_EQ(UID->ID[2], 0x0C0B0A09u);
    // The ID is read-only to firmware: the write must leave the word unchanged.
    UID->ID[0] = 0;
    EXPECT_EQ(UID->ID[0], 0x04030201u);
}

TEST_F(SystemTest, FlashAccessControlHoldsLatencyAndCaches) {
    const std::uint32_t acr = FLASH_ACR_LATENCY_5WS | FLASH_ACR_PRFTEN | FLASH_ACR_ICEN | FLASH_ACR_DCEN;
    FLASH->ACR = acr;
    EXPECT_EQ(FLASH->ACR, acr);
    EXPECT_EQ(FLASH->CR, FLASH_CR_LOCK);
    // The two keys, written in this order, clear LOCK, the one bit set in CR until then.
    FLASH->KEYR = FLASH_KEY1;
    FLASH->KEYR = FLASH_KEY2;
    EXPECT_EQ(FLASH->CR, 0u);
}

TEST_F(SystemTest, PowerControlHoldsTheRegulatorScale) {
    RCC->APB1ENR |= RCC_APB1ENR_PWREN;
    PWR->CR = PWR_CR_VOS_0;  // scale 3
    EXPECT_EQ(PWR->CR & PWR_CR_VOS, PWR_CR_VOS_0);
    EXPECT_NE(PWR->CSR & PWR_CSR_VOSRDY, 0u);
    // 100 MHz needs scale 1.
    RCC->PLLCFGR = 16u | 200u << RCC_PLLCFGR_PLLN_Pos | 2u << RCC_PLLCFGR_PLLR_Pos;
    RCC->CR |= RCC_CR_PLLON;
    // Enough wait states for 100 MHz, so the regulator scale is the limit this switch breaks.
    FLASH->ACR = FLASH_ACR_LATENCY_5WS;
    RCC->CFGR = RCC_CFGR_SW_PLL;
    while ((RCC->CFGR & RCC_CFGR_SWS) != RCC_CFGR_SWS_PLL) {
    }
    EXPECT_TRUE(logged("PWR: SYSCLK 100000000 Hz is above what regulator scale 3 allows"));
}

}  // namespace
}  // namespace periph_test
