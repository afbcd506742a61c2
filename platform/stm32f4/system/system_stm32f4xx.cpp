// Reset-time clock set-up: before the C run-time start-up the core is brought from the 16 MHz HSI to 100 MHz.
// main later rebuilds the tree with HSI_Init (slower buses); SystemCoreClock holds 100 MHz throughout.
#include "system_stm32f4xx.h"

#include "stm32f4xx.h"

/* PLL from HSI: 16 MHz / 16 * 400 / 4 = 100 MHz; Q output 400 / 7 MHz. */
#define PLL_M 16
#define PLL_N 400
#define PLL_P 4
#define PLL_Q 7

uint32_t SystemCoreClock = 100000000;

static void SetSysClock(void) {
    RCC->APB1ENR |= RCC_APB1ENR_PWREN;
    PWR->CR |= PWR_CR_VOS;  // regulator scale 1

    // AHB /1, APB2 /1, APB1 /2.
    uint32_t cfgr = RCC->CFGR & ~(RCC_CFGR_HPRE | RCC_CFGR_PPRE1 | RCC_CFGR_PPRE2);
    RCC->CFGR = cfgr | (0x4UL << RCC_CFGR_PPRE1_Pos);

    RCC->PLLCFGR = (PLL_M << RCC_PLLCFGR_PLLM_Pos) | (PLL_N << RCC_PLLCFGR_PLLN_Pos) |
                   (((PLL_P >> 1) - 1) << RCC_PLLCFGR_PLLP_Pos) | RCC_PLLCFGR_PLLSRC_HSI |
                   (PLL_Q << RCC_PLLCFGR_PLLQ_Pos) | (RCC_PLLCFGR_RESET & RCC_PLLCFGR_PLLR);
    RCC->CR |= RCC_CR_PLLON;
    while ((RCC->CR & RCC_CR_PLLRDY) == 0) {
    }

    // 100 MHz at 2.7 to 3.6 V needs three flash wait states.
    FLASH->ACR = FLASH_ACR_PRFTEN | FLASH_ACR_ICEN | FLASH_ACR_DCEN | FLASH_ACR_LATENCY_3WS;

    RCC->CFGR = (RCC->CFGR & ~RCC_CFGR_SW) | RCC_CFGR_SW_PLL;
    while ((RCC->CFGR & RCC_CFGR_SWS) != RCC_CFGR_SWS_PLL) {
    }
}

extern "C" void SystemInit(void) {
    SCB->CPACR |= (3UL << 20) | (3UL << 22);  // full access to the floating-point unit

    RCC->CR |= RCC_CR_HSION;
    RCC->CFGR = 0;
    RCC->CR &= ~(RCC_CR_HSEON | RCC_CR_CSSON | RCC_CR_PLLON);
    RCC->PLLCFGR = RCC_PLLCFGR_RESET;
    RCC->CR &= ~RCC_CR_HSEBYP;
    RCC->CIR = 0;

    SetSysClock();
}
