// What the firmware provides to the kernel, as the real firmware does.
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
