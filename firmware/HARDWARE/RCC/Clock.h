/* Clock set-up of the running firmware: the PLL from the internal 16 MHz oscillator and the bus dividers
 * (AHB /1, APB1 /4, APB2 /2). Shared by both firmware images. */
#pragma once
#include <stdint.h>

/* PLL input HSI / PLLM, VCO x PLLN, SYSCLK = VCO / PLLP; HSI_Init(16, 200, 2, 7) gives 100 MHz. */
void HSI_Init(uint32_t PLLM, uint32_t PLLN, uint32_t PLLP, uint32_t PLLQ);
