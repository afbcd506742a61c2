// Kernel port for the virtual board.
//
// Every task has its own host execution context; exactly one runs at a time. As on the chip, a switch
// happens only in the context-switch exception (PendSV, pended after a tick or a blocking call), which runs
// at the lowest priority after every other handler has returned. Interrupts nest on the running context.
// Control blocks and stacks are still allocated from the kernel heap with the chip's sizes, so the heap
// figures match the chip's; the host context and its own stack are kept aside, indexed by task number.
#include <memory>
#include <vector>

#include "FreeRTOS.h"
#include "stm32f4xx.h"
#include "task.h"
#include "task_contexts.h"

namespace {

constexpr std::size_t kHostStackBytes = 512 * 1024;  // committed only as far as it is touched

struct HostTask {
    TaskFunction_t code;
    void* params;
    std::unique_ptr<TaskContext> context;
};

std::vector<std::unique_ptr<HostTask>> hostTasks;  // index: task number

TaskContext& contextOf(TaskHandle_t task) {
    return *hostTasks[uxTaskGetTaskNumber(task)]->context;
}

// Until the first task runs, the kernel ignores the tick: the tick interrupt may still have its reset
// priority, above the mask that protects the start.
bool firstTaskStarted = false;
// Before the start, critical sections leave interrupts masked until the first task unmasks them.
std::uint32_t criticalNesting = 0xAAAAAAAAu;

void lowerBasepri(std::uint32_t value) {
    __set_BASEPRI(value);
    __ISB();  // the instruction boundary at which an unmasked pending exception is taken
}

void taskEntry(void* arg) {
    // A new task is entered from the context switch of the task it replaces, or from the scheduler start.
    TaskContextEntered();
    lowerBasepri(0);
    auto* task = static_cast<HostTask*>(arg);
    task->code(task->params);
    // A task function must never return; one that does is reported and removed.
    configASSERT(false);
    vTaskDelete(nullptr);
}

}  // namespace

extern "C" {

StackType_t* pxPortInitialiseStack(StackType_t* pxTopOfStack, TaskFunction_t pxCode, void* pvParameters,
                                   TaskHandle_t xTask) {
    auto& tasks = hostTasks;
    const UBaseType_t n = uxTaskGetTaskNumber(xTask);
    if (tasks.size() <= n) tasks.resize(n + 1);
    auto task = std::make_unique<HostTask>();
    task->code = pxCode;
    task->params = pvParameters;
    task->context = std::make_unique<TaskContext>(&taskEntry, task.get(), kHostStackBytes);
    tasks[n] = std::move(task);
    return pxTopOfStack;  // the chip-sized stack is kept for accounting; the host context has its own
}

// How deep a task's host stack has ever been used, in bytes: the virtual board's counterpart of a stack
// high-water mark, for reports (host code, so not the chip's figure).
size_t uxPortHostStackPeak(TaskHandle_t xTask) {
    return contextOf(xTask).stackPeak();
}

// Tasks run on their host stacks, so that is the stack whose use counts here.
UBaseType_t uxPortGetStackHighWaterMark(TaskHandle_t xTask, const StackType_t*) {
    return static_cast<UBaseType_t>((kHostStackBytes - contextOf(xTask).stackPeak()) / sizeof(StackType_t));
}

void vPortReleaseTask(TaskHandle_t xTask) {
    hostTasks[uxTaskGetTaskNumber(xTask)].reset();
}

BaseType_t xPortStartScheduler(void) {
    // PendSV and SysTick at the kernel's (lowest) priority: SHPR3 bytes 2 and 3.
    SCB->SHPR[2] = (std::uint32_t{configKERNEL_INTERRUPT_PRIORITY} << 16) |
                   (std::uint32_t{configKERNEL_INTERRUPT_PRIORITY} << 24);
    SysTick->CTRL = 0;
    SysTick->VAL = 0;
    SysTick->LOAD = configCPU_CLOCK_HZ / configTICK_RATE_HZ - 1u;
    SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_TICKINT_Msk | SysTick_CTRL_ENABLE_Msk;
    criticalNesting = 0;
    firstTaskStarted = true;
    // The chip starts the first task with a supervisor call; here main's context hands over directly, for
    // good.
    TaskContext::leaveFor(contextOf(pxCurrentTCB));
}

void vPortYield(void) {
    SCB->ICSR = SCB_ICSR_PENDSVSET_Msk;
    __DSB();
    __ISB();
}

void vPortEnterCritical(void) {
    __set_BASEPRI(configMAX_SYSCALL_INTERRUPT_PRIORITY);
    __DSB();
    __ISB();
    ++criticalNesting;
    // Only tasks use critical sections; interrupts use the mask-from-ISR pair.
    if (criticalNesting == 1) configASSERT(__get_IPSR() == 0);
}

void vPortExitCritical(void) {
    configASSERT(criticalNesting != 0);
    if (criticalNesting == 0) return;
    if (--criticalNesting == 0) lowerBasepri(0);
}

uint32_t ulPortRaiseBASEPRI(void) {
    const std::uint32_t previous = __get_BASEPRI();
    __set_BASEPRI(configMAX_SYSCALL_INTERRUPT_PRIORITY);
    __DSB();
    __ISB();
    return previous;
}

void vPortSetBASEPRI(uint32_t ulNewMask) {
    lowerBasepri(ulNewMask);
}

void vPortDisableInterrupts(void) {
    __set_BASEPRI(configMAX_SYSCALL_INTERRUPT_PRIORITY);
    __DSB();
    __ISB();
}

void vPortEnableInterrupts(void) {
    lowerBasepri(0);
}

void xPortSysTickHandler(void) {
    if (!firstTaskStarted) return;
    const std::uint32_t previous = ulPortRaiseBASEPRI();
    if (xTaskIncrementTick() != pdFALSE) SCB->ICSR = SCB_ICSR_PENDSVSET_Msk;
    vPortSetBASEPRI(previous);
}

void vPortIdleWait(void) {
    __WFI();
}

// The context-switch exception. The chip masks kernel interrupts around the choice of the next task; here
// that code touches no register, so nothing can interrupt it and the mask is left alone.
void PendSV_Handler(void) {
    TaskHandle_t from = pxCurrentTCB;
    vTaskSwitchContext();
    TaskHandle_t to = pxCurrentTCB;
    if (to != from) TaskContext::switchTo(contextOf(from), contextOf(to));
}

}  // extern "C"
