/* TIM10: the 1 kHz time base of the running firmware (graphics-library tick, run-time counter, task monitor).
 */
#pragma once
#include <stdint.h>

/* TIM10 interrupts since the task monitor last ran. */
extern volatile uint32_t Timer10IntCnt;

/* Update interrupt every (arr + 1) * (psc + 1) timer clocks, pre-emption priority 2. */
void TIM10_Int_Init(uint16_t arr, uint16_t psc);

#ifdef __cplusplus
extern "C" {
#endif
/* Called by the kernel when the scheduler starts: TIM10 at 1 kHz. */
void ConfigureTimeForRunTimeStats(void);
void TIM1_UP_TIM10_IRQHandler(void);
#ifdef __cplusplus
}
#endif
