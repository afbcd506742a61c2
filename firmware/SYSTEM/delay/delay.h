/* SysTick as the time base of the busy-wait delays; once the scheduler runs it is the kernel's 1 ms tick. */
#pragma once
#include <stdint.h>

/* SYSCLK in MHz: SysTick from HCLK, about one period per millisecond, interrupt enabled. */
void delay_init(uint8_t SYSCLK);
/* Busy-wait of nus microseconds counted on SysTick; never yields, spans tick interrupts and reloads. */
void delay_us(uint32_t nus);

#ifdef __cplusplus
extern "C" {
#endif
void SysTick_Handler(void);
#ifdef __cplusplus
}
#endif
