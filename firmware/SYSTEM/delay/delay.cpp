#include "delay.h"

#include "FreeRTOS.h"
#include "misc.h"
#include "stm32f4xx.h"
#include "task.h"

static uint8_t fac_us;   // SysTick counts per microsecond
static uint16_t fac_ms;  // milliseconds per kernel tick

void delay_init(uint8_t SYSCLK) {
    SysTick_CLKSourceConfig(SysTick_CLKSource_HCLK);
    fac_us = SYSCLK;
    fac_ms = (uint16_t)(1000 / configTICK_RATE_HZ);
    SysTick->CTRL |= SysTick_CTRL_TICKINT_Msk;
    SysTick->LOAD = (uint32_t)SYSCLK * 1000;
    SysTick->CTRL |= SysTick_CTRL_ENABLE_Msk;
}

void delay_us(uint32_t nus) {
    uint32_t ticks = nus * fac_us;
    uint32_t reload = SysTick->LOAD;
    uint32_t told = SysTick->VAL;
    uint32_t tcnt = 0;
    for (;;) {
        uint32_t tnow = SysTick->VAL;
        if (tnow != told) {
            // The counter runs down; below the last value it has not wrapped, above it has passed a reload.
            if (tnow < told)
                tcnt += told - tnow;
            else
                tcnt += reload - tnow + told;
            told = tnow;
            if (tcnt >= ticks) break;
        }
    }
}

extern "C" void SysTick_Handler(void) {
    // Before the scheduler starts the tick only paces delay_us, which reads the counter itself.
    if (xTaskGetSchedulerState() != taskSCHEDULER_NOT_STARTED) xPortSysTickHandler();
}
