/* Timers: time base, output compare / PWM channels, interrupts and flags. */
#pragma once
#include "stm32f4xx.h"

/* Set-up structures, register constants and calls for the timers. The time base fixes how fast and
   how far the counter runs, and each output channel then compares its own value with that counter,
   so the period chosen here sets the scale for every TIM_Pulse. Update, compare, trigger and break
   sources have the same bit positions in the interrupt, event and flag groups. TIM_Cmd starts or
   stops the counter separately from the set-up calls. */
typedef struct {
    uint16_t TIM_Prescaler; /* counter clock = timer clock / (TIM_Prescaler + 1) */
    uint16_t TIM_CounterMode;
    /* The counter passes through 0 as well, so up-counting takes TIM_Period + 1 clocks: an 84 MHz
       timer clock with prescaler 83 and period 999 gives 1 MHz, then 1 kHz. It is 32 bits wide for
       TIM2 and TIM5; the other timers count 16 bits. */
    uint32_t TIM_Period; /* auto-reload value */
    uint16_t TIM_ClockDivision;
    uint8_t TIM_RepetitionCounter; /* TIM1 and TIM8 only */
} TIM_TimeBaseInitTypeDef;

/* One structure serves all four channels, and its constants are in channel 1 position. The enable
   and polarity bits of each further channel lie four bits higher: the 0x0001 enable of channel 1
   corresponds to 0x0010 for channel 2. */
typedef struct {
    uint16_t TIM_OCMode;
    uint16_t TIM_OutputState;
    uint16_t TIM_OutputNState; /* TIM1 and TIM8 only */
    /* In PWM1 counting up, the output is active while the counter is below this value: 250 with a
       period of 999 gives 250 / 1000 = 25 %. Zero gives no active time, and a value above the
       period keeps the output active throughout. */
    uint32_t TIM_Pulse;        /* compare value */
    uint16_t TIM_OCPolarity;
    uint16_t TIM_OCNPolarity;  /* TIM1 and TIM8 only */
    uint16_t TIM_OCIdleState;  /* TIM1 and TIM8 only */
    uint16_t TIM_OCNIdleState; /* TIM1 and TIM8 only */
} TIM_OCInitTypeDef;

#define TIM_CounterMode_Up ((uint16_t)0x0000)
#define TIM_CounterMode_Down ((uint16_t)0x0010)
/* The three centre-aligned modes count alike, up and then down; they differ in when the compare
   flags are set: while counting down, while counting up, or both. */
#define TIM_CounterMode_CenterAligned1 ((uint16_t)0x0020)
#define TIM_CounterMode_CenterAligned2 ((uint16_t)0x0040)
#define TIM_CounterMode_CenterAligned3 ((uint16_t)0x0060)

/* Divides the clock used for dead time and input filters, not the counter clock, so it does not
   change the PWM frequency. */
#define TIM_CKD_DIV1 ((uint16_t)0x0000)
#define TIM_CKD_DIV2 ((uint16_t)0x0100)
#define TIM_CKD_DIV4 ((uint16_t)0x0200)

#define TIM_OCMode_Timing ((uint16_t)0x0000)
#define TIM_OCMode_Active ((uint16_t)0x0010)
#define TIM_OCMode_Inactive ((uint16_t)0x0020)
#define TIM_OCMode_Toggle ((uint16_t)0x0030)
#define TIM_OCMode_PWM1 ((uint16_t)0x0060)
/* The inverse of PWM1: active where PWM1 is inactive, for the same compare value. */
#define TIM_OCMode_PWM2 ((uint16_t)0x0070)

#define TIM_OutputState_Disable ((uint16_t)0x0000)
#define TIM_OutputState_Enable ((uint16_t)0x0001)
#define TIM_OutputNState_Disable ((uint16_t)0x0000)
#define TIM_OutputNState_Enable ((uint16_t)0x0004)
#define TIM_OCPolarity_High ((uint16_t)0x0000)
#define TIM_OCPolarity_Low ((uint16_t)0x0002)
#define TIM_OCNPolarity_High ((uint16_t)0x0000)
#define TIM_OCNPolarity_Low ((uint16_t)0x0008)
/* Idle levels apply while the main output is off, so they decide what a connected power stage sees
   when PWM is stopped. */
#define TIM_OCIdleState_Set ((uint16_t)0x0100)
#define TIM_OCIdleState_Reset ((uint16_t)0x0000)
#define TIM_OCNIdleState_Set ((uint16_t)0x0200)
#define TIM_OCNIdleState_Reset ((uint16_t)0x0000)

/* With preload, a new compare value waits for the next update event; without it the value acts at
   once and can distort the running cycle. */
#define TIM_OCPreload_Enable ((uint16_t)0x0008)
#define TIM_OCPreload_Disable ((uint16_t)0x0000)

#define TIM_PSCReloadMode_Update ((uint16_t)0x0000)
/* Same bit as TIM_EventSource_Update: the prescaler is buffered, so loading it immediately takes a
   forced update event, which also restarts the counter. */
#define TIM_PSCReloadMode_Immediate ((uint16_t)0x0001)

#define TIM_UpdateSource_Global ((uint16_t)0x0000)
/* Limits update requests to counter overflow and underflow, so a software update event reloads the
   registers without raising the update flag. */
#define TIM_UpdateSource_Regular ((uint16_t)0x0001)

/* The counter stops by itself at the next update event. */
#define TIM_OPMode_Single ((uint16_t)0x0008)
#define TIM_OPMode_Repetitive ((uint16_t)0x0000)

/* Interrupts (DIER bits) */
#define TIM_IT_Update ((uint16_t)0x0001)
/* Channel n has bit n: CC3 is 1 << 3 = 0x0008. */
#define TIM_IT_CC1 ((uint16_t)0x0002)
#define TIM_IT_CC2 ((uint16_t)0x0004)
#define TIM_IT_CC3 ((uint16_t)0x0008)
#define TIM_IT_CC4 ((uint16_t)0x0010)
#define TIM_IT_COM ((uint16_t)0x0020)
#define TIM_IT_Trigger ((uint16_t)0x0040)
#define TIM_IT_Break ((uint16_t)0x0080)

/* Software events (EGR bits) */
#define TIM_EventSource_Update ((uint16_t)0x0001)
#define TIM_EventSource_CC1 ((uint16_t)0x0002)
#define TIM_EventSource_CC2 ((uint16_t)0x0004)
#define TIM_EventSource_CC3 ((uint16_t)0x0008)
#define TIM_EventSource_CC4 ((uint16_t)0x0010)
#define TIM_EventSource_COM ((uint16_t)0x0020)
#define TIM_EventSource_Trigger ((uint16_t)0x0040)
#define TIM_EventSource_Break ((uint16_t)0x0080)

/* Flags (SR bits) */
#define TIM_FLAG_Update ((uint16_t)0x0001)
#define TIM_FLAG_CC1 ((uint16_t)0x0002)
#define TIM_FLAG_CC2 ((uint16_t)0x0004)
#define TIM_FLAG_CC3 ((uint16_t)0x0008)
#define TIM_FLAG_CC4 ((uint16_t)0x0010)
#define TIM_FLAG_COM ((uint16_t)0x0020)
#define TIM_FLAG_Trigger ((uint16_t)0x0040)
#define TIM_FLAG_Break ((uint16_t)0x0080)
/* Overcapture flags sit eight bits above their channel flags, 0x0002 << 8 = 0x0200, and have no
   interrupt constant of their own. */
#define TIM_FLAG_CC1OF ((uint16_t)0x0200)
#define TIM_FLAG_CC2OF ((uint16_t)0x0400)
#define TIM_FLAG_CC3OF ((uint16_t)0x0800)
#define TIM_FLAG_CC4OF ((uint16_t)0x1000)

#ifdef __cplusplus
extern "C" {
#endif
void TIM_DeInit(TIM_TypeDef* TIMx);
void TIM_TimeBaseInit(TIM_TypeDef* TIMx, TIM_TimeBaseInitTypeDef* TIM_TimeBaseInitStruct);
void TIM_TimeBaseStructInit(TIM_TimeBaseInitTypeDef* TIM_TimeBaseInitStruct);
void TIM_PrescalerConfig(TIM_TypeDef* TIMx, uint16_t Prescaler, uint16_t TIM_PSCReloadMode);
void TIM_CounterModeConfig(TIM_TypeDef* TIMx, uint16_t TIM_CounterMode);
void TIM_SetCounter(TIM_TypeDef* TIMx, uint32_t Counter);
void TIM_SetAutoreload(TIM_TypeDef* TIMx, uint32_t Autoreload);
uint32_t TIM_GetCounter(TIM_TypeDef* TIMx);
uint16_t TIM_GetPrescaler(TIM_TypeDef* TIMx);
void TIM_UpdateDisableConfig(TIM_TypeDef* TIMx, FunctionalState NewState);
void TIM_UpdateRequestConfig(TIM_TypeDef* TIMx, uint16_t TIM_UpdateSource);
void TIM_ARRPreloadConfig(TIM_TypeDef* TIMx, FunctionalState NewState);
void TIM_SelectOnePulseMode(TIM_TypeDef* TIMx, uint16_t TIM_OPMode);
void TIM_SetClockDivision(TIM_TypeDef* TIMx, uint16_t TIM_CKD);
void TIM_Cmd(TIM_TypeDef* TIMx, FunctionalState NewState);

void TIM_OC1Init(TIM_TypeDef* TIMx, TIM_OCInitTypeDef* TIM_OCInitStruct);
void TIM_OC2Init(TIM_TypeDef* TIMx, TIM_OCInitTypeDef* TIM_OCInitStruct);
void TIM_OC3Init(TIM_TypeDef* TIMx, TIM_OCInitTypeDef* TIM_OCInitStruct);
void TIM_OC4Init(TIM_TypeDef* TIMx, TIM_OCInitTypeDef* TIM_OCInitStruct);
void TIM_OCStructInit(TIM_OCInitTypeDef* TIM_OCInitStruct);
void TIM_SetCompare1(TIM_TypeDef* TIMx, uint32_t Compare1);
void TIM_SetCompare2(TIM_TypeDef* TIMx, uint32_t Compare2);
void TIM_SetCompare3(TIM_TypeDef* TIMx, uint32_t Compare3);
void TIM_SetCompare4(TIM_TypeDef* TIMx, uint32_t Compare4);
void TIM_OC1PreloadConfig(TIM_TypeDef* TIMx, uint16_t TIM_OCPreload);
void TIM_OC2PreloadConfig(TIM_TypeDef* TIMx, uint16_t TIM_OCPreload);
void TIM_OC3PreloadConfig(TIM_TypeDef* TIMx, uint16_t TIM_OCPreload);
void TIM_OC4PreloadConfig(TIM_TypeDef* TIMx, uint16_t TIM_OCPreload);
/* On TIM1 and TIM8 this gates all channels together: an enabled channel does not reach its pin
   until the main output is on too. */
void TIM_CtrlPWMOutputs(TIM_TypeDef* TIMx, FunctionalState NewState);

void TIM_ITConfig(TIM_TypeDef* TIMx, uint16_t TIM_IT, FunctionalState NewState);
void TIM_GenerateEvent(TIM_TypeDef* TIMx, uint16_t TIM_EventSource);
FlagStatus TIM_GetFlagStatus(TIM_TypeDef* TIMx, uint16_t TIM_FLAG);
void TIM_ClearFlag(TIM_TypeDef* TIMx, uint16_t TIM_FLAG);
ITStatus TIM_GetITStatus(TIM_TypeDef* TIMx, uint16_t TIM_IT);
/* A pending bit left set while its interrupt is enabled makes the handler run again as soon as it
   returns. */
void TIM_ClearITPendingBit(TIM_TypeDef* TIMx, uint16_t TIM_IT);
#ifdef __cplusplus
}
#endif
