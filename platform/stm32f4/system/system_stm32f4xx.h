/* The chip's system file: the core clock variable and the reset-time clock set-up (system_stm32f4xx.cpp
 * beside it, linked by the images that start through it). */
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
extern uint32_t SystemCoreClock; /* core clock in Hz */
void SystemInit(void);
void SystemCoreClockUpdate(void);
#ifdef __cplusplus
}
#endif
