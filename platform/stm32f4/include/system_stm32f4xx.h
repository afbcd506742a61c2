/* System start-up interface: the core clock variable and the reset-time clock set-up, provided by the
 * firmware's system module. */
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
