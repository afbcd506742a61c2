/*
 * Generates the key tone with a free-running timer and gates it at the output pin. Init must run
 * first; afterwards the setters only record a request in BeepStatus, and the next eTaskBeep call
 * acts on it.
 */
#include "Beep.h"

#include "FreeRTOS.h"
#include "task.h"
#include "stm32f4xx.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"
#include "stm32f4xx_tim.h"

BeepCls Beep;

BeepCls::BeepCls() : BeepStatus(eBEEP_MUTE) {}

// For 2000 Hz the counter runs at 1 MHz and the period value is 1000000 / 2000 - 1 = 499.
// Frequency must be at least 16, as lower values exceed the 16-bit period.
void BeepCls::Init(uint32_t Frequency) {
    BeepStatus = eBEEP_MUTE;
    /* The counter runs at SYSTEM_FREQUENCY / TIM_CNT_PRESCALER: one period of the tone in counts, less one.
     */
    TIM3_PWM_InitBeep(SYSTEM_FREQUENCY / TIM_CNT_PRESCALER / Frequency - 1, TIM_CNT_PRESCALER - 1);
}

void BeepCls::TIM3_PWM_InitBeep(uint32_t arr, uint32_t psc) {
    GPIO_InitTypeDef GPIO_InitStructure;
    TIM_TimeBaseInitTypeDef TIM_TimeBaseStructure;
    TIM_OCInitTypeDef TIM_OCInitStructure;

    // Both clocks must run before the registers of the port and timer are written.
    RCC_APB1PeriphClockCmd(RCC_APB1Periph_TIM3, ENABLE);
    RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOC, ENABLE);

    GPIO_InitStructure.GPIO_Pin = GPIO_Pin_9;
    GPIO_InitStructure.GPIO_Mode = GPIO_Mode_AF;
    GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
    GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
    GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_UP;
    GPIO_Init(GPIOC, &GPIO_InitStructure);
    GPIO_PinAFConfig(GPIOC, GPIO_PinSource9, GPIO_AF_TIM3);

    TIM_TimeBaseStructure.TIM_Prescaler = (uint16_t)psc;
    TIM_TimeBaseStructure.TIM_CounterMode = TIM_CounterMode_Up;
    TIM_TimeBaseStructure.TIM_Period = arr;
    TIM_TimeBaseStructure.TIM_ClockDivision = TIM_CKD_DIV1;
    TIM_TimeBaseStructure.TIM_RepetitionCounter = 0;
    TIM_TimeBaseInit(TIM3, &TIM_TimeBaseStructure);

    TIM_OCStructInit(&TIM_OCInitStructure);
    TIM_OCInitStructure.TIM_OCMode = TIM_OCMode_PWM1;
    // The output starts enabled; the first eTaskBeep call in the mute state silences it.
    TIM_OCInitStructure.TIM_OutputState = TIM_OutputState_Enable;
    // About half the period high: 249 of 500 counts for a period value of 499.
    TIM_OCInitStructure.TIM_Pulse = arr / 2;
    TIM_OCInitStructure.TIM_OCPolarity = TIM_OCPolarity_High;
    TIM_OC4Init(TIM3, &TIM_OCInitStructure);

    TIM_OC4PreloadConfig(TIM3, TIM_OCPreload_Enable);
    TIM_ARRPreloadConfig(TIM3, ENABLE);
    TIM_Cmd(TIM3, ENABLE);
}

void BeepCls::SetKeyboardBeep(void) {
    BeepStatus = eBEEP_KEYBOARD;
}

void BeepCls::SetSosBeep(void) {
    BeepStatus = eBEEP_SOS;
}

void BeepCls::eTaskBeep(void) {
    if (BeepStatus == eBEEP_KEYBOARD) {
        TIM3->CCER |= TIM_CCER_CC4E; /* tone on; it stays on until the next step */
        vTaskDelay(20);
        // With the request consumed, the next step takes the last branch and ends the tone.
        BeepStatus = eBEEP_MUTE;
    } else if (BeepStatus == eBEEP_SOS) {
        /* the tone keeps whatever state it has */
    } else {
        TIM3->CCER &= ~TIM_CCER_CC4E;
    }
}
