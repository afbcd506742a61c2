// Reset and clock control, from the RCC register descriptions of the reference manual.
#include "stm32f4xx_rcc.h"

#include "reg_bits.h"

namespace {

using spl::field;
using spl::replaceField;
using spl::setBits;

// A count of register reads, not a time, so the real wait depends on how fast the core runs.
// 0x5000 is 20480 polls.
constexpr uint32_t kHseStartupTimeout = 0x5000;  // polls of HSERDY before giving up

// Divider exponents of the AHB prescaler (HPRE) and the APB prescalers (PPREx), indexed by field value.
constexpr uint8_t kAhbShift[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 6, 7, 8, 9};
// A field value with its top bit clear means no division. PPRE1 = 4 gives shift 1, so an HCLK of
// 100 MHz becomes a PCLK1 of 50 MHz.
constexpr uint8_t kApbShift[8] = {0, 0, 0, 0, 1, 2, 3, 4};

// The PLL's VCO output: source / M * N. M = 0 or 1 is not a valid setting and yields no clock.
uint32_t pllVco(uint32_t pllcfgr) {
    const uint32_t source = (pllcfgr & RCC_PLLCFGR_PLLSRC) ? HSE_VALUE : HSI_VALUE;
    const uint32_t m = pllcfgr & RCC_PLLCFGR_PLLM;
    const uint32_t n = (pllcfgr & RCC_PLLCFGR_PLLN) >> RCC_PLLCFGR_PLLN_Pos;
    if (m < 2) return 0;
    // The product needs 64 bits: 16 MHz * 400 is 6.4e9, past the 32-bit range, while the quotient
    // by M = 16, 400 MHz, fits again.
    return static_cast<uint32_t>(static_cast<uint64_t>(source) * n / m);
}

// Decides by SWS, the source the hardware reports in use, rather than by SW, the requested one, so
// the result stays right while a switch is still pending.
uint32_t sysclkFrequency() {
    switch (RCC->CFGR & RCC_CFGR_SWS) {
        case RCC_CFGR_SWS_HSE:
            return HSE_VALUE;
        case RCC_CFGR_SWS_PLL: {
            const uint32_t pllcfgr = RCC->PLLCFGR;
            // Codes 0 to 3 mean 2, 4, 6 and 8: code 1 gives (1 + 1) * 2 = 4.
            const uint32_t p = (((pllcfgr & RCC_PLLCFGR_PLLP) >> RCC_PLLCFGR_PLLP_Pos) + 1) * 2;
            return pllVco(pllcfgr) / p;
        }
        case RCC_CFGR_SWS_PLLR: {
            const uint32_t pllcfgr = RCC->PLLCFGR;
            const uint32_t r = (pllcfgr & RCC_PLLCFGR_PLLR) >> RCC_PLLCFGR_PLLR_Pos;
            return r < 2 ? 0 : pllVco(pllcfgr) / r;
        }
        default:
            return HSI_VALUE;
    }
}

}  // namespace

extern "C" {

// HSI is switched on and selected before HSE and the PLL go off, because the core may be running
// from either. PLLCFGR and HSEBYP follow in later writes, as the hardware accepts them only once
// the PLL and HSE are off.
void RCC_DeInit(void) {
    RCC->CR |= RCC_CR_HSION;
    RCC->CFGR = 0;
    RCC->CR &= ~(RCC_CR_HSEON | RCC_CR_CSSON | RCC_CR_PLLON | RCC_CR_PLLI2SON);
    RCC->PLLCFGR = RCC_PLLCFGR_RESET;
    RCC->PLLI2SCFGR = 0x24003000;  // reset value
    RCC->CR &= ~RCC_CR_HSEBYP;
    RCC->CIR = 0;
    RCC->DCKCFGR = 0;
    RCC->DCKCFGR2 = 0;
}

void RCC_HSEConfig(uint8_t RCC_HSE) {
    // HSEON and HSEBYP may change only while the oscillator is off.
    RCC->CR &= ~(RCC_CR_HSEON | RCC_CR_HSEBYP);
    // Bit 0 of the argument lands on HSEON and bit 2 on HSEBYP, so a value of 5 enables HSE in
    // bypass mode.
    RCC->CR |= static_cast<uint32_t>(RCC_HSE) << 16;
}

ErrorStatus RCC_WaitForHSEStartUp(void) {
    for (uint32_t i = 0; i < kHseStartupTimeout; ++i)
        if (RCC_GetFlagStatus(RCC_FLAG_HSERDY) != RESET) return SUCCESS;
    // One last read, so that an oscillator that became ready just after the final poll still
    // counts as started.
    return RCC_GetFlagStatus(RCC_FLAG_HSERDY) != RESET ? SUCCESS : ERROR;
}

void RCC_HSICmd(FunctionalState NewState) {
    setBits(RCC->CR, RCC_CR_HSION, NewState);
}

void RCC_AdjustHSICalibrationValue(uint8_t HSICalibrationValue) {
    replaceField(RCC->CR, RCC_CR_HSITRIM, static_cast<uint32_t>(HSICalibrationValue) << RCC_CR_HSITRIM_Pos);
}

void RCC_LSICmd(FunctionalState NewState) {
    setBits(RCC->CSR, RCC_CSR_LSION, NewState);
}

void RCC_PLLConfig(uint32_t RCC_PLLSource, uint32_t PLLM, uint32_t PLLN, uint32_t PLLP, uint32_t PLLQ) {
    // P is 2, 4, 6 or 8, coded (P / 2) - 1. The R divider is not an argument and keeps its setting.
    const uint32_t value = field(PLLM, RCC_PLLCFGR_PLLM_Pos, RCC_PLLCFGR_PLLM) |
                           field(PLLN, RCC_PLLCFGR_PLLN_Pos, RCC_PLLCFGR_PLLN) |
                           field((PLLP >> 1) - 1, RCC_PLLCFGR_PLLP_Pos, RCC_PLLCFGR_PLLP) |
                           (RCC_PLLSource & RCC_PLLCFGR_PLLSRC) |
                           field(PLLQ, RCC_PLLCFGR_PLLQ_Pos, RCC_PLLCFGR_PLLQ);
    // The PLL must be off for this write to take effect, so configure it before
    // RCC_PLLCmd(ENABLE).
    RCC->PLLCFGR = (RCC->PLLCFGR & RCC_PLLCFGR_PLLR) | value;
}

void RCC_PLLCmd(FunctionalState NewState) {
    setBits(RCC->CR, RCC_CR_PLLON, NewState);
}

// This only requests the switch. Poll RCC_GetSYSCLKSource until it reports the new source; SW = 2
// (PLL) reads back there as 8, since SWS sits two bits higher.
void RCC_SYSCLKConfig(uint32_t RCC_SYSCLKSource) {
    replaceField(RCC->CFGR, RCC_CFGR_SW, RCC_SYSCLKSource);
}

uint8_t RCC_GetSYSCLKSource(void) {
    return static_cast<uint8_t>(RCC->CFGR & RCC_CFGR_SWS);
}

void RCC_HCLKConfig(uint32_t RCC_SYSCLK) {
    replaceField(RCC->CFGR, RCC_CFGR_HPRE, RCC_SYSCLK);
}

void RCC_PCLK1Config(uint32_t RCC_HCLK) {
    replaceField(RCC->CFGR, RCC_CFGR_PPRE1, RCC_HCLK);
}

void RCC_PCLK2Config(uint32_t RCC_HCLK) {
    // The argument is coded for PPRE1 at bit 10 and PPRE2 starts at bit 13: 0x1000 (code 4)
    // becomes 0x8000.
    replaceField(RCC->CFGR, RCC_CFGR_PPRE2, RCC_HCLK << 3);
}

// Works everything out from the live registers, so USART_Init gets the right bus clock after any
// change of the tree. An invalid PLL setting shows up as 0 Hz in all four fields.
void RCC_GetClocksFreq(RCC_ClocksTypeDef* RCC_Clocks) {
    const uint32_t cfgr = RCC->CFGR;
    const uint32_t sysclk = sysclkFrequency();
    const uint32_t hclk = sysclk >> kAhbShift[(cfgr & RCC_CFGR_HPRE) >> RCC_CFGR_HPRE_Pos];
    RCC_Clocks->SYSCLK_Frequency = sysclk;
    RCC_Clocks->HCLK_Frequency = hclk;
    RCC_Clocks->PCLK1_Frequency = hclk >> kApbShift[(cfgr & RCC_CFGR_PPRE1) >> RCC_CFGR_PPRE1_Pos];
    RCC_Clocks->PCLK2_Frequency = hclk >> kApbShift[(cfgr & RCC_CFGR_PPRE2) >> RCC_CFGR_PPRE2_Pos];
}

void RCC_AHB1PeriphClockCmd(uint32_t RCC_AHB1Periph, FunctionalState NewState) {
    setBits(RCC->AHB1ENR, RCC_AHB1Periph, NewState);
}

void RCC_APB1PeriphClockCmd(uint32_t RCC_APB1Periph, FunctionalState NewState) {
    setBits(RCC->APB1ENR, RCC_APB1Periph, NewState);
}

void RCC_APB2PeriphClockCmd(uint32_t RCC_APB2Periph, FunctionalState NewState) {
    setBits(RCC->APB2ENR, RCC_APB2Periph, NewState);
}

// ENABLE holds the peripheral in reset until a matching DISABLE, which is why the DeInit functions
// call in pairs.
void RCC_AHB1PeriphResetCmd(uint32_t RCC_AHB1Periph, FunctionalState NewState) {
    setBits(RCC->AHB1RSTR, RCC_AHB1Periph, NewState);
}

void RCC_APB1PeriphResetCmd(uint32_t RCC_APB1Periph, FunctionalState NewState) {
    setBits(RCC->APB1RSTR, RCC_APB1Periph, NewState);
}

void RCC_APB2PeriphResetCmd(uint32_t RCC_APB2Periph, FunctionalState NewState) {
    setBits(RCC->APB2RSTR, RCC_APB2Periph, NewState);
}

// The flag's upper three bits pick the register and its lower five the bit: 0x31 is register 1
// (CR), bit 17, HSERDY.
FlagStatus RCC_GetFlagStatus(uint8_t RCC_FLAG) {
    uint32_t reg;
    switch (RCC_FLAG >> 5) {
        case 1:
            reg = RCC->CR;
            break;
        case 2:
            reg = RCC->BDCR;
            break;
        default:
            reg = RCC->CSR;
            break;
    }
    return (reg >> (RCC_FLAG & 0x1F)) & 1u ? SET : RESET;
}

// Clears all the reset-cause flags together, so read them first.
void RCC_ClearFlag(void) {
    RCC->CSR |= RCC_CSR_RMVF;
}

}  // extern "C"
