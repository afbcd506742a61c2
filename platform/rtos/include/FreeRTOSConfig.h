/* Kernel configuration of the firmware: 1 ms tick, 32 priorities, preemption with time slicing, a 20 KiB
 * heap, and the interrupt priorities the board's interrupt layout is built around. */
#pragma once
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif
/* The core clock in Hz; the tick's SysTick reload is derived from it when the scheduler starts. */
extern uint32_t SystemCoreClock;
/* Firmware hook that starts the run-time statistics time base; called when the scheduler starts. */
void ConfigureTimeForRunTimeStats(void);
#ifdef __cplusplus
}
#endif

#define configUSE_PREEMPTION 1
#define configUSE_TIME_SLICING 1
#define configCPU_CLOCK_HZ (SystemCoreClock)
#define configTICK_RATE_HZ ((TickType_t)1000)
#define configMAX_PRIORITIES 32
/* The idle task's stack: room for the assertion report (printf) that freeing memory may print. */
#define configMINIMAL_STACK_SIZE ((uint16_t)256)
#define configMAX_TASK_NAME_LEN 16
#define configTOTAL_HEAP_SIZE ((size_t)20480)
#define configIDLE_SHOULD_YIELD 1

/* The timer service task exists (its stack and control block are part of the heap budget) even though the
 * firmware creates no software timers. */
#define configUSE_TIMERS 1
#define configTIMER_TASK_PRIORITY (configMAX_PRIORITIES - 1)
#define configTIMER_TASK_STACK_DEPTH 260

/* Cortex-M priorities use the upper four bits of the priority byte. The kernel (PendSV, SysTick) runs at the
 * lowest priority, 15. Critical sections mask priorities 5 to 15; interrupts of priority 0 to 4 are never
 * delayed by the kernel and must not call it. */
#define configPRIO_BITS 4
#define configLIBRARY_LOWEST_INTERRUPT_PRIORITY 15
#define configLIBRARY_MAX_SYSCALL_INTERRUPT_PRIORITY 5
#define configKERNEL_INTERRUPT_PRIORITY (configLIBRARY_LOWEST_INTERRUPT_PRIORITY << (8 - configPRIO_BITS))
#define configMAX_SYSCALL_INTERRUPT_PRIORITY \
    (configLIBRARY_MAX_SYSCALL_INTERRUPT_PRIORITY << (8 - configPRIO_BITS))

#define configGENERATE_RUN_TIME_STATS 1
#define portCONFIGURE_TIMER_FOR_RUN_TIME_STATS() ConfigureTimeForRunTimeStats()

/* A failed assertion is reported on the console and execution continues. */
#define configASSERT(x)                                          \
    do {                                                         \
        if (!(x)) printf("Error:%s,%d\r\n", __FILE__, __LINE__); \
    } while (0)

#define INCLUDE_vTaskDelete 1
#define INCLUDE_vTaskDelay 1
#define INCLUDE_vTaskDelayUntil 1
#define INCLUDE_xTaskGetSchedulerState 1
#define INCLUDE_vTaskSuspend 1
#define INCLUDE_uxTaskGetStackHighWaterMark 1
