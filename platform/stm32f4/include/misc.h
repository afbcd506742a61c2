/* NVIC and SysTick helpers of the peripheral library: interrupt channels with grouped priorities, priority
 * grouping, vector table location, low-power modes, SysTick clock source. */
#pragma once
#include "stm32f4xx.h"

typedef struct {
    uint8_t NVIC_IRQChannel; /* an IRQn_Type value >= 0 */
    uint8_t NVIC_IRQChannelPreemptionPriority;
    uint8_t NVIC_IRQChannelSubPriority;
    FunctionalState NVIC_IRQChannelCmd;
} NVIC_InitTypeDef;

#define NVIC_VectTab_RAM ((uint32_t)0x20000000)
#define NVIC_VectTab_FLASH ((uint32_t)0x08000000)

#define NVIC_LP_SEVONPEND ((uint8_t)0x10)
#define NVIC_LP_SLEEPDEEP ((uint8_t)0x04)
#define NVIC_LP_SLEEPONEXIT ((uint8_t)0x02)

/* AIRCR.PRIGROUP values; the name gives the number of pre-emption priority bits (of 4) */
#define NVIC_PriorityGroup_0 ((uint32_t)0x700) /* 0 pre-emption bits, 4 sub-priority bits */
#define NVIC_PriorityGroup_1 ((uint32_t)0x600) /* 1, 3 */
#define NVIC_PriorityGroup_2 ((uint32_t)0x500) /* 2, 2 */
#define NVIC_PriorityGroup_3 ((uint32_t)0x400) /* 3, 1 */
#define NVIC_PriorityGroup_4 ((uint32_t)0x300) /* 4, 0 */

#define SysTick_CLKSource_HCLK_Div8 ((uint32_t)0xFFFFFFFB)
#define SysTick_CLKSource_HCLK ((uint32_t)0x00000004)

#ifdef __cplusplus
extern "C" {
#endif
void NVIC_PriorityGroupConfig(uint32_t NVIC_PriorityGroup);
void NVIC_Init(NVIC_InitTypeDef* NVIC_InitStruct);
void NVIC_SetVectorTable(uint32_t NVIC_VectTab, uint32_t Offset);
void NVIC_SystemLPConfig(uint8_t LowPowerMode, FunctionalState NewState);
void SysTick_CLKSourceConfig(uint32_t SysTick_CLKSource);
#ifdef __cplusplus
}
#endif
