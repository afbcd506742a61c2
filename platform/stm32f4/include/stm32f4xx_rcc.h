/* Reset and clock control: oscillators, PLL, bus prescalers, peripheral clocks and resets, reset flags. */
#pragma once
#include "stm32f4xx.h"

/* Describes the clock tree from oscillator through PLL and bus prescalers to the clock and reset
   bits of the peripherals. Most constants sit at their register positions, while the flag codes
   pack a register number and a bit number into one byte. To raise the system clock, start the
   source, wait until it is ready, set up and start the PLL, set flash latency and bus prescalers,
   and only then switch over. Peripheral calls take masks that are valid for one bus only. */
typedef struct {
    uint32_t SYSCLK_Frequency; /* Hz */
    uint32_t HCLK_Frequency;
    uint32_t PCLK1_Frequency;
    uint32_t PCLK2_Frequency;
} RCC_ClocksTypeDef;

/* HSE states */
#define RCC_HSE_OFF ((uint8_t)0x00)
#define RCC_HSE_ON ((uint8_t)0x01)
/* Bypass keeps the on bit (0x01) and adds the bypass bit (0x04), for an external clock signal in
   place of a crystal. */
#define RCC_HSE_Bypass ((uint8_t)0x05)

/* PLL entry clock */
#define RCC_PLLSource_HSI ((uint32_t)0x00000000)
#define RCC_PLLSource_HSE ((uint32_t)0x00400000)

/* System clock source (CFGR.SW) */
#define RCC_SYSCLKSource_HSI ((uint32_t)0x00000000)
#define RCC_SYSCLKSource_HSE ((uint32_t)0x00000001)
#define RCC_SYSCLKSource_PLLCLK ((uint32_t)0x00000002)
#define RCC_SYSCLKSource_PLLRCLK ((uint32_t)0x00000003)

/* AHB prescaler (CFGR.HPRE) */
#define RCC_SYSCLK_Div1 ((uint32_t)0x00000000)
/* Bit 7 turns division on, and the three bits below it choose the factor. */
#define RCC_SYSCLK_Div2 ((uint32_t)0x00000080)
#define RCC_SYSCLK_Div4 ((uint32_t)0x00000090)
#define RCC_SYSCLK_Div8 ((uint32_t)0x000000A0)
#define RCC_SYSCLK_Div16 ((uint32_t)0x000000B0)
/* The factors jump from 16 to 64; there is no divide by 32. */
#define RCC_SYSCLK_Div64 ((uint32_t)0x000000C0)
#define RCC_SYSCLK_Div128 ((uint32_t)0x000000D0)
#define RCC_SYSCLK_Div256 ((uint32_t)0x000000E0)
#define RCC_SYSCLK_Div512 ((uint32_t)0x000000F0)

/* APB prescalers, in the position of CFGR.PPRE1; RCC_PCLK2Config shifts them into PPRE2 */
#define RCC_HCLK_Div1 ((uint32_t)0x00000000)
/* Code 4 in bits 12:10 is 0x1000. PPRE2 lies three bits higher, so the same divider becomes 0x8000
   there. */
#define RCC_HCLK_Div2 ((uint32_t)0x00001000)
#define RCC_HCLK_Div4 ((uint32_t)0x00001400)
#define RCC_HCLK_Div8 ((uint32_t)0x00001800)
#define RCC_HCLK_Div16 ((uint32_t)0x00001C00)

/* AHB1 peripherals (clock enable and reset bits) */
#define RCC_AHB1Periph_GPIOA ((uint32_t)0x00000001)
/* Masks combine by OR within a bus, but bits repeat between buses: 0x00000002 is GPIOB on AHB1,
   TIM3 on APB1 and TIM8 on APB2. */
#define RCC_AHB1Periph_GPIOB ((uint32_t)0x00000002)
#define RCC_AHB1Periph_GPIOC ((uint32_t)0x00000004)
#define RCC_AHB1Periph_GPIOD ((uint32_t)0x00000008)
#define RCC_AHB1Periph_GPIOE ((uint32_t)0x00000010)
#define RCC_AHB1Periph_GPIOH ((uint32_t)0x00000080)
#define RCC_AHB1Periph_CRC ((uint32_t)0x00001000)
#define RCC_AHB1Periph_DMA1 ((uint32_t)0x00200000)
#define RCC_AHB1Periph_DMA2 ((uint32_t)0x00400000)

/* APB1 peripherals */
#define RCC_APB1Periph_TIM2 ((uint32_t)0x00000001)
#define RCC_APB1Periph_TIM3 ((uint32_t)0x00000002)
#define RCC_APB1Periph_TIM4 ((uint32_t)0x00000004)
#define RCC_APB1Periph_TIM5 ((uint32_t)0x00000008)
#define RCC_APB1Periph_TIM6 ((uint32_t)0x00000010)
#define RCC_APB1Periph_TIM7 ((uint32_t)0x00000020)
#define RCC_APB1Periph_WWDG ((uint32_t)0x00000800)
#define RCC_APB1Periph_SPI2 ((uint32_t)0x00004000)
#define RCC_APB1Periph_SPI3 ((uint32_t)0x00008000)
#define RCC_APB1Periph_USART2 ((uint32_t)0x00020000)
#define RCC_APB1Periph_USART3 ((uint32_t)0x00040000)
#define RCC_APB1Periph_I2C1 ((uint32_t)0x00200000)
#define RCC_APB1Periph_I2C2 ((uint32_t)0x00400000)
#define RCC_APB1Periph_I2C3 ((uint32_t)0x00800000)
#define RCC_APB1Periph_PWR ((uint32_t)0x10000000)

/* APB2 peripherals */
#define RCC_APB2Periph_TIM1 ((uint32_t)0x00000001)
#define RCC_APB2Periph_TIM8 ((uint32_t)0x00000002)
#define RCC_APB2Periph_USART1 ((uint32_t)0x00000010)
#define RCC_APB2Periph_USART6 ((uint32_t)0x00000020)
#define RCC_APB2Periph_ADC ((uint32_t)0x00000100) /* reset: the whole ADC */
#define RCC_APB2Periph_ADC1 ((uint32_t)0x00000100)
#define RCC_APB2Periph_SDIO ((uint32_t)0x00000800)
#define RCC_APB2Periph_SPI1 ((uint32_t)0x00001000)
#define RCC_APB2Periph_SPI4 ((uint32_t)0x00002000)
#define RCC_APB2Periph_SYSCFG ((uint32_t)0x00004000)
#define RCC_APB2Periph_TIM9 ((uint32_t)0x00010000)
#define RCC_APB2Periph_TIM10 ((uint32_t)0x00020000)
#define RCC_APB2Periph_TIM11 ((uint32_t)0x00040000)
#define RCC_APB2Periph_SPI5 ((uint32_t)0x00100000)

/* Flags: bits 7:5 select the register (1 = CR, 2 = BDCR, 3 = CSR), bits 4:0 the bit */
#define RCC_FLAG_HSIRDY ((uint8_t)0x21)
/* 0x31 splits into 0x31 >> 5 = 1, which is CR, and 0x31 & 0x1F = 17, the bit number. */
#define RCC_FLAG_HSERDY ((uint8_t)0x31)
#define RCC_FLAG_PLLRDY ((uint8_t)0x39)
#define RCC_FLAG_PLLI2SRDY ((uint8_t)0x3B)
#define RCC_FLAG_LSERDY ((uint8_t)0x41)
#define RCC_FLAG_LSIRDY ((uint8_t)0x61)
/* From here on the codes are reset causes in CSR bits 25 to 31. They stay set across resets until
   cleared, and several may be set at once. */
#define RCC_FLAG_BORRST ((uint8_t)0x79)
#define RCC_FLAG_PINRST ((uint8_t)0x7A)
#define RCC_FLAG_PORRST ((uint8_t)0x7B)
#define RCC_FLAG_SFTRST ((uint8_t)0x7C)
#define RCC_FLAG_IWDGRST ((uint8_t)0x7D)
#define RCC_FLAG_WWDGRST ((uint8_t)0x7E)
#define RCC_FLAG_LPWRRST ((uint8_t)0x7F)

#ifdef __cplusplus
extern "C" {
#endif
void RCC_DeInit(void);
void RCC_HSEConfig(uint8_t RCC_HSE);
/* The result must be checked: ERROR means the crystal is not usable as a clock source. */
ErrorStatus RCC_WaitForHSEStartUp(void);
void RCC_HSICmd(FunctionalState NewState);
void RCC_AdjustHSICalibrationValue(uint8_t HSICalibrationValue);
void RCC_LSICmd(FunctionalState NewState);
/* The PLL divides its input by M, multiplies by N and divides by P for the system clock: 25 MHz
   with M = 25, N = 192 and P = 2 gives 96 MHz, and Q = 4 gives 48 MHz. The hardware takes new
   factors only while the PLL is off. */
void RCC_PLLConfig(uint32_t RCC_PLLSource, uint32_t PLLM, uint32_t PLLN, uint32_t PLLP, uint32_t PLLQ);
void RCC_PLLCmd(FunctionalState NewState);
void RCC_SYSCLKConfig(uint32_t RCC_SYSCLKSource);
uint8_t RCC_GetSYSCLKSource(void);
void RCC_HCLKConfig(uint32_t RCC_SYSCLK);
void RCC_PCLK1Config(uint32_t RCC_HCLK);
/* Takes the same RCC_HCLK constants as the PCLK1 call, so callers must not shift them beforehand. */
void RCC_PCLK2Config(uint32_t RCC_HCLK);
void RCC_GetClocksFreq(RCC_ClocksTypeDef* RCC_Clocks);
void RCC_AHB1PeriphClockCmd(uint32_t RCC_AHB1Periph, FunctionalState NewState);
void RCC_APB1PeriphClockCmd(uint32_t RCC_APB1Periph, FunctionalState NewState);
void RCC_APB2PeriphClockCmd(uint32_t RCC_APB2Periph, FunctionalState NewState);
/* A peripheral stays in reset as long as its bit is set, so a reset takes two calls, ENABLE and
   then DISABLE. */
void RCC_AHB1PeriphResetCmd(uint32_t RCC_AHB1Periph, FunctionalState NewState);
void RCC_APB1PeriphResetCmd(uint32_t RCC_APB1Periph, FunctionalState NewState);
void RCC_APB2PeriphResetCmd(uint32_t RCC_APB2Periph, FunctionalState NewState);
FlagStatus RCC_GetFlagStatus(uint8_t RCC_FLAG);
/* Has no argument because the hardware clears the reset causes together; read the ones needed
   first. */
void RCC_ClearFlag(void);
#ifdef __cplusplus
}
#endif
