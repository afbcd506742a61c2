#include "Clock.h"

#include "stm32f4xx.h"
#include "stm32f4xx_rcc.h"

void HSI_Init(uint32_t PLLM, uint32_t PLLN, uint32_t PLLP, uint32_t PLLQ) {
    RCC_DeInit();
    RCC_HSICmd(ENABLE);
    // Without the oscillator ready the unit carries on from HSI with every prescaler at 1.
    if (RCC_GetFlagStatus(RCC_FLAG_HSIRDY) == RESET) return;

    RCC_APB1PeriphClockCmd(RCC_APB1Periph_PWR, ENABLE);
    PWR->CR |= PWR_CR_VOS;  // regulator scale 1, needed above 84 MHz

    RCC_HCLKConfig(RCC_SYSCLK_Div1);
    RCC_PCLK1Config(RCC_HCLK_Div4);
    RCC_PCLK2Config(RCC_HCLK_Div2);

    RCC_PLLConfig(RCC_PLLSource_HSI, PLLM, PLLN, PLLP, PLLQ);
    RCC_PLLCmd(ENABLE);
    while (RCC_GetFlagStatus(RCC_FLAG_PLLRDY) == RESET) {
    }

    // The flash needs its wait states before the core speeds up.
    FLASH->ACR = FLASH_ACR_PRFTEN | FLASH_ACR_ICEN | FLASH_ACR_DCEN | FLASH_ACR_LATENCY_5WS;

    RCC_SYSCLKConfig(RCC_SYSCLKSource_PLLCLK);
    while (RCC_GetSYSCLKSource() != 0x08) {
    }
}
