/* STM32F412RE device definitions: interrupt numbers, peripheral register structures, base addresses and bit
 * definitions used by the peripheral library and the firmware. Written from the reference manual (RM0402). */
#pragma once
#include <stdint.h>

typedef enum {
    NonMaskableInt_IRQn = -14,
    HardFault_IRQn = -13,
    MemoryManagement_IRQn = -12,
    BusFault_IRQn = -11,
    UsageFault_IRQn = -10,
    SVCall_IRQn = -5,
    DebugMonitor_IRQn = -4,
    PendSV_IRQn = -2,
    SysTick_IRQn = -1,
    WWDG_IRQn = 0,
    PVD_IRQn = 1,
    TAMP_STAMP_IRQn = 2,
    RTC_WKUP_IRQn = 3,
    FLASH_IRQn = 4,
    RCC_IRQn = 5,
    EXTI0_IRQn = 6,
    EXTI1_IRQn = 7,
    EXTI2_IRQn = 8,
    EXTI3_IRQn = 9,
    EXTI4_IRQn = 10,
    ADC_IRQn = 18,
    EXTI9_5_IRQn = 23,
    TIM1_BRK_TIM9_IRQn = 24,
    TIM1_UP_TIM10_IRQn = 25,
    TIM1_TRG_COM_TIM11_IRQn = 26,
    TIM1_CC_IRQn = 27,
    TIM2_IRQn = 28,
    TIM3_IRQn = 29,
    TIM4_IRQn = 30,
    SPI1_IRQn = 35,
    SPI2_IRQn = 36,
    USART1_IRQn = 37,
    USART2_IRQn = 38,
    USART3_IRQn = 39,
    EXTI15_10_IRQn = 40,
    TIM5_IRQn = 50,
    SPI3_IRQn = 51,
    TIM6_IRQn = 54,
    TIM7_IRQn = 55,
    USART6_IRQn = 71,
    FPU_IRQn = 81,
} IRQn_Type;

#include "cortex_m4.h"

/* Peripheral register structures, base addresses and bit definitions follow (RCC, GPIO, TIM, USART, SPI, ADC,
 * IWDG, FLASH, PWR, unique device ID). */
