/*
 * Runs TIM10 as a periodic up-counter and does the regular work in its update interrupt.
 * ConfigureTimeForRunTimeStats clears the run-time counter and starts the timer; from then on the
 * handler advances that counter and the graphics tick together, and calls the task monitor once
 * per 1000 interrupts. The monitor therefore runs in interrupt context and must not block.
 */
#include "timer.h"

#include "UserGlobals.h"
#include "UserSys.h"
#include "lvgl.h"
#include "misc.h"
#include "stm32f4xx.h"
#include "stm32f4xx_rcc.h"
#include "stm32f4xx_tim.h"

volatile uint32_t Timer10IntCnt;

/* TIM10 interrupts per task-monitor call: one second. */
#define TIMER10_TICKS_PER_MONITOR 1000

void TIM10_Int_Init(uint16_t arr, uint16_t psc) {
    TIM_TimeBaseInitTypeDef TIM_TimeBaseInitStructure;
    NVIC_InitTypeDef NVIC_InitStructure;

    RCC_APB2PeriphClockCmd(RCC_APB2Periph_TIM10, ENABLE);

    TIM_TimeBaseInitStructure.TIM_Prescaler = psc;
    TIM_TimeBaseInitStructure.TIM_CounterMode = TIM_CounterMode_Up;
    TIM_TimeBaseInitStructure.TIM_Period = arr;
    TIM_TimeBaseInitStructure.TIM_ClockDivision = TIM_CKD_DIV1;
    // Only the advanced timers have a repetition counter, so this value has no effect on TIM10.
    TIM_TimeBaseInitStructure.TIM_RepetitionCounter = 0;
    TIM_TimeBaseInit(TIM10, &TIM_TimeBaseInitStructure);
    TIM_ITConfig(TIM10, TIM_IT_Update, ENABLE);
    TIM_Cmd(TIM10, ENABLE);

    // Above the kernel's system-call ceiling: this interrupt never calls the kernel and is never held off by
    // it.
    NVIC_InitStructure.NVIC_IRQChannel = TIM1_UP_TIM10_IRQn;
    NVIC_InitStructure.NVIC_IRQChannelPreemptionPriority = 2;
    NVIC_InitStructure.NVIC_IRQChannelSubPriority = 1;
    NVIC_InitStructure.NVIC_IRQChannelCmd = ENABLE;
    NVIC_Init(&NVIC_InitStructure);
}

extern "C" void ConfigureTimeForRunTimeStats(void) {
    // Cleared while the timer is still stopped, so the first interrupt counts from 0 to 1.
    FreeRTOSRunTimeTicks = 0;
    TIM10_Int_Init(999, 99);  // 100 MHz / 100 / 1000: every millisecond
}

extern "C" void TIM1_UP_TIM10_IRQHandler(void) {
    // TIM1 update shares this vector, so the flag is tested before anything is counted.
    if (TIM_GetITStatus(TIM10, TIM_IT_Update) != RESET) {
        FreeRTOSRunTimeTicks = FreeRTOSRunTimeTicks + 1;
        lv_tick_inc(1);
        Timer10IntCnt = Timer10IntCnt + 1;
        if (Timer10IntCnt >= TIMER10_TICKS_PER_MONITOR) {
            TaskMonitorForC();
            Timer10IntCnt = 0;
        }
    }
    TIM_ClearITPendingBit(TIM10, TIM_IT_Update);
}
