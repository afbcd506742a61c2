/* Tasks: creation and deletion, delays, the tick count, scheduler start and state, critical sections. */
#pragma once
#include "FreeRTOS.h"

#define taskSCHEDULER_SUSPENDED ((BaseType_t)0)
#define taskSCHEDULER_NOT_STARTED ((BaseType_t)1)
#define taskSCHEDULER_RUNNING ((BaseType_t)2)

#define tskIDLE_PRIORITY ((UBaseType_t)0)
#define tskIDLE_STACK_SIZE configMINIMAL_STACK_SIZE

#define taskYIELD() portYIELD()
#define taskENTER_CRITICAL() portENTER_CRITICAL()
#define taskEXIT_CRITICAL() portEXIT_CRITICAL()
#define taskDISABLE_INTERRUPTS() portDISABLE_INTERRUPTS()
#define taskENABLE_INTERRUPTS() portENABLE_INTERRUPTS()

#ifdef __cplusplus
extern "C" {
#endif

/* Creates a task with a stack of usStackDepth 32-bit words. Returns pdPASS, or
 * errCOULD_NOT_ALLOCATE_REQUIRED_MEMORY when the heap cannot hold its stack and control block. */
BaseType_t xTaskCreate(TaskFunction_t pxTaskCode, const char* const pcName, const uint16_t usStackDepth,
                       void* const pvParameters, UBaseType_t uxPriority, TaskHandle_t* const pxCreatedTask);
/* Deletes a task; NULL deletes the calling task. A task deleting itself is freed later by the idle task. */
void vTaskDelete(TaskHandle_t xTaskToDelete);

/* Blocks the calling task for xTicksToDelay ticks counted from now. */
void vTaskDelay(const TickType_t xTicksToDelay);
/* Blocks until *pxPreviousWakeTime + xTimeIncrement and advances *pxPreviousWakeTime by the increment, so a
 * loop runs at a fixed rate whatever its own run time. */
void vTaskDelayUntil(TickType_t* const pxPreviousWakeTime, const TickType_t xTimeIncrement);

TickType_t xTaskGetTickCount(void);
BaseType_t xTaskGetSchedulerState(void);
UBaseType_t uxTaskGetNumberOfTasks(void);
char* pcTaskGetName(TaskHandle_t xTaskToQuery);
TaskHandle_t xTaskGetCurrentTaskHandle(void);
/* The fewest words of its stack the task (NULL: the calling task) has had free since it was created; on the
 * virtual board, of the task's host stack. */
UBaseType_t uxTaskGetStackHighWaterMark(TaskHandle_t xTask);

/* Creates the idle and timer service tasks and starts the first task. Returns only if they cannot be created.
 */
void vTaskStartScheduler(void);

#ifdef __cplusplus
}
#endif
