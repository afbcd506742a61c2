/* The boundary between the portable kernel and the port of one board (the Cortex-M4F chip or the virtual
 * board): the kernel's scalar types, and the handful of operations each port implements. Include FreeRTOS.h
 * rather than this file. */
#pragma once
#include <stddef.h>
#include <stdint.h>

/* The same widths on the chip and on the virtual board, so that kernel objects have the same size in both. */
typedef uint32_t StackType_t;
typedef int32_t BaseType_t;
typedef uint32_t UBaseType_t;
typedef uint32_t TickType_t;

#define portMAX_DELAY ((TickType_t)0xFFFFFFFFUL)
#define portSTACK_GROWTH (-1)
#define portBYTE_ALIGNMENT 8
/* Every byte of a new task's stack, so that the words never written can be told from used ones. */
#define portSTACK_FILL_BYTE 0xA5U
#define portTICK_TYPE_IS_ATOMIC 1

typedef void (*TaskFunction_t)(void* pvParameters);
typedef struct TaskControlBlock* TaskHandle_t;

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Implemented by the port ---- */

/* Prepares the context in which a new task starts running pxCode(pvParameters). pxTopOfStack is the highest
 * 8-byte-aligned word of the task's stack (allocated from the kernel heap). Returns the stack pointer the
 * context switch restores first; the kernel keeps it in the first word of the task's control block. */
StackType_t* pxPortInitialiseStack(StackType_t* pxTopOfStack, TaskFunction_t pxCode, void* pvParameters,
                                   TaskHandle_t xTask);
/* A deleted task's memory is about to be freed; it will never run again and is not the running task. */
void vPortReleaseTask(TaskHandle_t xTask);
/* Sets the kernel's exception priorities, starts the tick and runs the first task (pxCurrentTCB). Never
 * returns. */
BaseType_t xPortStartScheduler(void);
/* Requests a context switch (pends PendSV); it happens as soon as interrupts of the kernel's priority are
 * unmasked. */
void vPortYield(void);
/* Critical sections: mask interrupts up to the system-call ceiling, with nesting. */
void vPortEnterCritical(void);
void vPortExitCritical(void);
/* Interrupt-safe masking: returns the previous mask for vPortSetBASEPRI. */
uint32_t ulPortRaiseBASEPRI(void);
void vPortSetBASEPRI(uint32_t ulNewMask);
/* Masks interrupts up to the system-call ceiling without nesting. */
void vPortDisableInterrupts(void);
void vPortEnableInterrupts(void);
/* Called from the firmware's SysTick handler once the scheduler runs: one kernel tick. */
void xPortSysTickHandler(void);
/* The fewest words of a task's stack that have stayed free so far. pxStack is the lowest word of the stack
 * the kernel allocated and filled with portSTACK_FILL_BYTE when it created the task. */
UBaseType_t uxPortGetStackHighWaterMark(TaskHandle_t xTask, const StackType_t* pxStack);
/* One pass of the idle task's wait (the chip keeps spinning; the virtual board sleeps until the next event).
 */
void vPortIdleWait(void);

/* ---- Implemented by the portable kernel for the port ---- */

/* The running task; the first word of a control block is its saved stack pointer. */
extern TaskHandle_t volatile pxCurrentTCB;
/* Selects the task to run next (the context switch handler calls it with kernel interrupts masked). */
void vTaskSwitchContext(void);
/* Advances the tick; pdTRUE when a context switch is due. Called with kernel interrupts masked. */
BaseType_t xTaskIncrementTick(void);
/* A number unique to each task, from 1, for the port's own bookkeeping. */
UBaseType_t uxTaskGetTaskNumber(TaskHandle_t xTask);

/* ---- Heap ---- */
void* pvPortMalloc(size_t xWantedSize);
void vPortFree(void* pv);
size_t xPortGetFreeHeapSize(void);
size_t xPortGetMinimumEverFreeHeapSize(void);

#ifdef __cplusplus
}
#endif

#define portYIELD() vPortYield()
#define portYIELD_WITHIN_API() portYIELD()
#define portENTER_CRITICAL() vPortEnterCritical()
#define portEXIT_CRITICAL() vPortExitCritical()
#define portDISABLE_INTERRUPTS() vPortDisableInterrupts()
#define portENABLE_INTERRUPTS() vPortEnableInterrupts()
#define portSET_INTERRUPT_MASK_FROM_ISR() ulPortRaiseBASEPRI()
#define portCLEAR_INTERRUPT_MASK_FROM_ISR(x) vPortSetBASEPRI(x)
