// RCC: reset values, the clock tree from PLL and prescalers, reset flags.
#include "periph_fixture.h"
#include "vmcu/periph/rcc.h"

namespace periph_test {
namespace {

// Checks the RCC model by writing its registers as firmware would and reading back both the status
// bits and the bus frequencies the model derives from them. The clock tests start from the 16 MHz
// internal oscillator and move to a 100 MHz PLL clock, either through the fixture's setClocks() or
// step by step where the order of the steps is the point. The reset flag tests power the MCU up
// again with chosen flags, and the last tests look for the warnings logged on a wrong set-up.
class RccTest : public BoardTest {};

TEST_F(RccTest, ResetStateRunsFromTheInternalOscillator) {
    EXPECT_EQ(RCC->CR, 0x83u);
    EXPECT_EQ(RCC->PLLCFGR, 0x24003010u);
    EXPECT_EQ(RCC->CFGR, 0u);
    EXPECT_EQ(RCC->APB2ENR, 0u);
    EXPECT_EQ(vmcu::busClocks().hclk, 16'000'000u);
    EXPECT_EQ(vmcu::coreClockHz(), 16'000'000u);
}

// Expected frequencies in Hz for a 100 MHz HCLK. Timers run at the bus clock when its divider is 1
// and at twice the bus clock otherwise: APB1 /16 gives 6.25 MHz and 12.5 MHz timers, while APB2 /1
// gives 100 MHz for both.
struct TreeCase {
    unsigned apb1Divider;
    unsigned apb2Divider;
    std::uint32_t pclk1, pclk2, apb1Timers, apb2Timers;
};
void PrintTo(const TreeCase& c, std::ostream* os) {
    *os << "APB1 /" << c.apb1Divider << ", APB2 /" << c.apb2Divider;
}

class ClockTree : public RccTest, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(ClockTree, FollowsPllAndPrescalers) {
    const TreeCase& c = GetParam();
    setClocks(c.apb1Divider, c.apb2Divider);
    const vmcu::BusClocks& clocks = vmcu::busClocks();
    EXPECT_EQ(clocks.sysclk, 100'000'000u);
    EXPECT_EQ(clocks.hclk, 100'000'000u);
    EXPECT_EQ(clocks.pclk1, c.pclk1);
    EXPECT_EQ(clocks.pclk2, c.pclk2);
    EXPECT_EQ(clocks.apb1Timers, c.apb1Timers);
    EXPECT_EQ(clocks.apb2Timers, c.apb2Timers);
    EXPECT_EQ(vmcu::coreClockHz(), 100'000'000u);
    EXPECT_EQ(RCC->CFGR & RCC_CFGR_SWS, RCC_CFGR_SWS_PLL);
}

INSTANTIATE_TEST_SUITE_P(Table, ClockTree,
                         ::testing::Values(
                             // The firmware's tree: APB1 25 MHz (timers 50), APB2 50 MHz (timers 100).
                             TreeCase{4, 2, 25'000'000, 50'000'000, 50'000'000, 100'000'000},
                             // SystemInit's first tree: APB1 /2, APB2 /1.
                             TreeCase{2, 1, 50'000'000, 100'000'000, 100'000'000, 100'000'000},
                             TreeCase{16, 8, 6'250'000, 12'500'000, 12'500'000, 25'000'000}));

TEST_F(RccTest, SwitchWaitsForThePllToLock) {
    RCC->PLLCFGR = 16u | 200u << RCC_PLLCFGR_PLLN_Pos | 2u << RCC_PLLCFGR_PLLR_Pos;
    RCC->CR |= RCC_CR_PLLON;
    const vmcu::Ticks on = vmcu::now();
    // Requested before the PLL has locked, unlike in setClocks(): SWS must go on reporting HSI
    // until the lock, and the switch then happens without another write.
    RCC->CFGR = RCC_CFGR_SW_PLL;
    EXPECT_EQ(RCC->CFGR & RCC_CFGR_SWS, RCC_CFGR_SWS_HSI);
    EXPECT_EQ(RCC->CR & RCC_CR_PLLRDY, 0u);
    while ((RCC->CFGR & RCC_CFGR_SWS) != RCC_CFGR_SWS_PLL) {
    }
    // The lock takes at least 100 us, counted from just after PLLON was set.
    EXPECT_GE(vmcu::now() - on, 100 * vmcu::kTicksPerUs);
    EXPECT_EQ(vmcu::busClocks().sysclk, 100'000'000u);
    RCC->CR &= ~RCC_CR_PLLON;  // refused while the PLL clocks the system
    EXPECT_NE(RCC->CR & RCC_CR_PLLON, 0u);
}

TEST_F(RccTest, DeinitSequenceReturnsToTheInternalOscillator) {
    setClocks(4, 2);
    // RCC_DeInit: HSI on, CFGR cleared, then HSE, CSS and PLL off, PLLCFGR to its reset value.
    RCC->CR |= RCC_CR_HSION;
    // Must come before PLLON is cleared: this moves the system clock back to HSI, and switching
    // the PLL off is refused while it still clocks the system.
    RCC->CFGR = 0;
    RCC->CR &= ~(RCC_CR_HSEON | RCC_CR_CSSON | RCC_CR_PLLON);
    RCC->PLLCFGR = RCC_PLLCFGR_RESET;
    EXPECT_EQ(RCC->CR & (RCC_CR_PLLON | RCC_CR_PLLRDY), 0u);
    EXPECT_NE(RCC->CR & RCC_CR_HSIRDY, 0u);
    EXPECT_EQ(vmcu::busClocks().hclk, 16'000'000u);
    EXPECT_EQ(vmcu::coreClockHz(), 16'000'000u);
}

// The view is CSR shifted right by 26, which drops the brown-out flag in bit 25. PowerOn therefore
// sets three flags but reads 0x03, just pin and power-on, and PinOnly reads 0x01.
struct FlagsCase {
    const char* name;
    std::uint32_t flags;
    std::uint32_t firmwareView;  // CSR bits 31..26 as the start-up report reads them
};
void PrintTo(const FlagsCase& c, std::ostream* os) {
    *os << c.name;
}

class ResetFlags : public RccTest, public ::testing::WithParamInterface<FlagsCase> {};

TEST_P(ResetFlags, AreWhatTheNextBootSees) {
    const FlagsCase& c = GetParam();
    vmcu::mcu().powerUp({0, c.flags});
    EXPECT_EQ(RCC->CSR & 0xFF000000u, c.flags);
    EXPECT_EQ((RCC->CSR >> 26) & 0x3Fu, c.firmwareView);
    // The mask in the next check also covers RMVF itself in bit 24, so the bit must not read back
    // as set.
    RCC->CSR |= RCC_CSR_RMVF;
    EXPECT_EQ(RCC->CSR & 0xFF000000u, 0u);
    // Set for the coming boot, kept by it.
    vmcu::setResetFlags(c.flags);
    vmcu::mcu().powerUp({0, c.flags});
    EXPECT_EQ(RCC->CSR & 0xFF000000u, c.flags);
}

using namespace vmcu::resetflag;
INSTANTIATE_TEST_SUITE_P(Table, ResetFlags,
                         ::testing::Values(FlagsCase{"PowerOn", kPor | kPin | kBor, 0x03},
                                           FlagsCase{"Software", kSoft | kPin, 0x05},
                                           FlagsCase{"Watchdog", kIwdg | kPin, 0x09},
                                           FlagsCase{"WindowWatchdog", kWwdg | kPin, 0x11},
                                           FlagsCase{"LowPower", kLpwr | kPin, 0x21},
                                           FlagsCase{"PinOnly", kPin, 0x01}),
                         [](const auto& info) { return std::string(info.param.name); });

// TIM4 gets the same write with its clock on. Searching for the bare name catches any message
// about that timer, whatever its wording.
TEST_F(RccTest, ConfiguringAnUnclockedPeripheralIsLogged) {
    TIM3->PSC = 1;
    EXPECT_TRUE(logged("TIM3: configured while its clock is off"));
    RCC->APB1ENR |= RCC_APB1ENR_TIM4EN;
    TIM4->PSC = 1;
    EXPECT_FALSE(logged("TIM4"));
}

TEST_F(RccTest, FlashLatencyIsCheckedAgainstHclk) {
    RCC->PLLCFGR = 16u | 200u << RCC_PLLCFGR_PLLN_Pos | 2u << RCC_PLLCFGR_PLLR_Pos;
    RCC->CR |= RCC_CR_PLLON;
    while (!(RCC->CR & RCC_CR_PLLRDY)) {
    }
    // Set before the switch, as the latency is judged against the new HCLK. The PLL is already
    // locked here, so the warning is expected right after the CFGR write, with no wait for SWS.
    FLASH->ACR = FLASH_ACR_LATENCY_2WS;
    RCC->CFGR = RCC_CFGR_SW_PLL;
    EXPECT_TRUE(logged("FLASH: 2 wait states are too few for HCLK 100000000 Hz"));
}

}  // namespace
}  // namespace periph_test
