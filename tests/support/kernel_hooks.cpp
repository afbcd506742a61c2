// What a test's firmware gives the kernel when it has no firmware of its own around it: the core clock at
// 100 MHz, the tick handler, and the run-time statistics hook, which notes when the scheduler started.
#include "FreeRTOS.h"
#include "kernel_boot.h"
#include "task.h"

extern "C" {
uint32_t SystemCoreClock = 100000000;

void SysTick_Handler(void) {
    if (xTaskGetSchedulerState() != taskSCHEDULER_NOT_STARTED) xPortSysTickHandler();
}

void ConfigureTimeForRunTimeStats(void) {
    vboard::note(rtos_test::kSchedulerStarted, xTaskGetTickCount());
}
}
