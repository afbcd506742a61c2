// The scheduler: task lists, creation and deletion, delays, the tick, and the choice of the next task.
//
// Every kernel structure is changed inside a critical section, which masks the tick and the context switch
// (both at the kernel's priority) and every interrupt allowed to call the kernel. A context switch is only
// requested here (pend PendSV); it happens when the critical section ends.
#include <cstring>
#include <new>

#include "kernel.h"

using rtos::List;
using rtos::ListItem;
using Tcb = TaskControlBlock;

extern "C" {
TaskHandle_t volatile pxCurrentTCB = nullptr;
}

namespace {

List readyLists[configMAX_PRIORITIES];
List delayedLists[2];
List* delayedList = &delayedLists[0];          // wake-up ticks in the current tick-count period
List* overflowDelayedList = &delayedLists[1];  // wake-up ticks after the tick count wraps
List suspendedList;                            // blocked without a time-out
List terminationList;                          // deleted themselves; the idle task frees them

volatile std::uint32_t readyPriorities = 0;  // bit p set while readyLists[p] is not empty
volatile TickType_t tickCount = 0;
volatile TickType_t nextUnblockTime = portMAX_DELAY;
volatile UBaseType_t numberOfTasks = 0;
volatile UBaseType_t deletedAwaitingCleanup = 0;
volatile bool schedulerRunning = false;
UBaseType_t taskNumberCounter = 0;
bool listsInitialised = false;

void initialiseLists() {
    for (List& l : readyLists) l.init();
    for (List& l : delayedLists) l.init();
    suspendedList.init();
    terminationList.init();
    listsInitialised = true;
}

void addToReady(Tcb* t) {
    readyPriorities |= 1u << t->priority;
    readyLists[t->priority].insertEnd(t->stateItem);
}

// Takes the task's state item out of the ready list it is in.
void removeFromReady(Tcb* t) {
    if (rtos::listRemove(t->stateItem) == 0) readyPriorities &= ~(1u << t->priority);
}

void addCurrentToDelayed(TickType_t ticks, bool canBlockIndefinitely) {
    Tcb* t = pxCurrentTCB;
    removeFromReady(t);
    if (ticks == portMAX_DELAY && canBlockIndefinitely) {
        suspendedList.insertEnd(t->stateItem);
        return;
    }
    const TickType_t now = tickCount;
    const TickType_t wake = now + ticks;
    t->stateItem.value = wake;
    if (wake < now) {
        overflowDelayedList->insertSorted(t->stateItem);
    } else {
        delayedList->insertSorted(t->stateItem);
        if (wake < nextUnblockTime) nextUnblockTime = wake;
    }
}

void updateNextUnblockTime() {
    nextUnblockTime = delayedList->empty() ? portMAX_DELAY : delayedList->head()->value;
}

void freeTask(Tcb* t) {
    vPortReleaseTask(t);
    vPortFree(t->stack);
    vPortFree(t);
}

void freeSelfDeletedTasks() {
    while (deletedAwaitingCleanup > 0) {
        taskENTER_CRITICAL();
        Tcb* t = terminationList.headOwner();
        rtos::listRemove(t->stateItem);
        --numberOfTasks;
        --deletedAwaitingCleanup;
        taskEXIT_CRITICAL();
        freeTask(t);
    }
}

void idleTask(void*) {
    for (;;) {
        freeSelfDeletedTasks();
        // Another task of the idle priority gets the processor at once; otherwise wait for the next event.
        if (readyLists[tskIDLE_PRIORITY].count > 1)
            taskYIELD();
        else
            vPortIdleWait();
    }
}

// The timer service task: the firmware creates no software timers, so it waits for ever.
void timerServiceTask(void*) {
    for (;;) {
        taskENTER_CRITICAL();
        addCurrentToDelayed(portMAX_DELAY, true);
        portYIELD_WITHIN_API();
        taskEXIT_CRITICAL();
    }
}

}  // namespace

extern "C" {

BaseType_t xTaskCreate(TaskFunction_t pxTaskCode, const char* const pcName, const uint16_t usStackDepth,
                       void* const pvParameters, UBaseType_t uxPriority, TaskHandle_t* const pxCreatedTask) {
    configASSERT(pxTaskCode != nullptr);
    if (pxTaskCode == nullptr) return errCOULD_NOT_ALLOCATE_REQUIRED_MEMORY;
    // The stack first, then the control block, each from the kernel heap.
    auto* stack = static_cast<StackType_t*>(pvPortMalloc(std::size_t{usStackDepth} * sizeof(StackType_t)));
    if (stack == nullptr) return errCOULD_NOT_ALLOCATE_REQUIRED_MEMORY;
    void* block = pvPortMalloc(sizeof(Tcb));
    if (block == nullptr) {
        vPortFree(stack);
        return errCOULD_NOT_ALLOCATE_REQUIRED_MEMORY;
    }
    Tcb* t = new (block) Tcb{};
    // Painted, so that the high-water mark can later count the words the task never reached.
    std::memset(stack, portSTACK_FILL_BYTE, std::size_t{usStackDepth} * sizeof(StackType_t));

    configASSERT(uxPriority < configMAX_PRIORITIES);
    if (uxPriority >= configMAX_PRIORITIES) uxPriority = configMAX_PRIORITIES - 1;
    t->priority = uxPriority;
    t->stack = stack;
    if (pcName) std::strncpy(t->name, pcName, configMAX_TASK_NAME_LEN - 1);
    t->stateItem.owner = t;
    t->eventItem.owner = t;
    t->stateItem.container = nullptr;
    t->eventItem.container = nullptr;

    taskENTER_CRITICAL();
    t->taskNumber = ++taskNumberCounter;
    taskEXIT_CRITICAL();

    auto top =
        reinterpret_cast<std::uintptr_t>(stack + usStackDepth - 1) & ~std::uintptr_t{portBYTE_ALIGNMENT - 1};
    t->topOfStack = pxPortInitialiseStack(reinterpret_cast<StackType_t*>(top), pxTaskCode, pvParameters, t);
    if (pxCreatedTask) *pxCreatedTask = t;

    taskENTER_CRITICAL();
    if (!listsInitialised) initialiseLists();
    ++numberOfTasks;
    // Before the scheduler starts, the highest-priority task created so far (the latest among equals) runs
    // first.
    if (pxCurrentTCB == nullptr || (!schedulerRunning && pxCurrentTCB->priority <= t->priority))
        pxCurrentTCB = t;
    addToReady(t);
    if (schedulerRunning && pxCurrentTCB->priority < t->priority) portYIELD_WITHIN_API();
    taskEXIT_CRITICAL();
    return pdPASS;
}

void vTaskDelete(TaskHandle_t xTaskToDelete) {
    taskENTER_CRITICAL();
    Tcb* t = xTaskToDelete ? xTaskToDelete : pxCurrentTCB;
    const bool self = t == pxCurrentTCB;
    List* in = t->stateItem.container;
    if (in == &readyLists[t->priority])
        removeFromReady(t);
    else if (in)
        rtos::listRemove(t->stateItem);
    if (t->eventItem.container) rtos::listRemove(t->eventItem);
    if (self) {
        // Still running on its own stack: the idle task frees it.
        terminationList.insertEnd(t->stateItem);
        ++deletedAwaitingCleanup;
        if (schedulerRunning) portYIELD_WITHIN_API();
    } else {
        --numberOfTasks;
        updateNextUnblockTime();
    }
    taskEXIT_CRITICAL();
    if (!self) freeTask(t);
}

void vTaskDelay(const TickType_t xTicksToDelay) {
    configASSERT(schedulerRunning);
    if (!schedulerRunning) return;
    taskENTER_CRITICAL();
    if (xTicksToDelay > 0) addCurrentToDelayed(xTicksToDelay, false);
    portYIELD_WITHIN_API();
    taskEXIT_CRITICAL();
}

void vTaskDelayUntil(TickType_t* const pxPreviousWakeTime, const TickType_t xTimeIncrement) {
    configASSERT(pxPreviousWakeTime != nullptr);
    configASSERT(xTimeIncrement > 0);
    configASSERT(schedulerRunning);
    if (pxPreviousWakeTime == nullptr || !schedulerRunning) return;
    taskENTER_CRITICAL();
    const TickType_t now = tickCount;
    const TickType_t previous = *pxPreviousWakeTime;
    const TickType_t wake = previous + xTimeIncrement;
    bool shouldDelay;
    if (now < previous)  // the tick count wrapped since the previous wake-up
        shouldDelay = wake < previous && wake > now;
    else
        shouldDelay = wake < previous || wake > now;
    *pxPreviousWakeTime = wake;
    if (shouldDelay) addCurrentToDelayed(wake - now, false);
    portYIELD_WITHIN_API();
    taskEXIT_CRITICAL();
}

TickType_t xTaskGetTickCount(void) {
    return tickCount;
}

BaseType_t xTaskGetSchedulerState(void) {
    return schedulerRunning ? taskSCHEDULER_RUNNING : taskSCHEDULER_NOT_STARTED;
}

UBaseType_t uxTaskGetNumberOfTasks(void) {
    return numberOfTasks;
}

char* pcTaskGetName(TaskHandle_t xTaskToQuery) {
    Tcb* t = xTaskToQuery ? xTaskToQuery : pxCurrentTCB;
    return t->name;
}

UBaseType_t uxTaskGetStackHighWaterMark(TaskHandle_t xTask) {
    Tcb* t = xTask ? xTask : pxCurrentTCB;
    return uxPortGetStackHighWaterMark(t, t->stack);
}

TaskHandle_t xTaskGetCurrentTaskHandle(void) {
    return pxCurrentTCB;
}

UBaseType_t uxTaskGetTaskNumber(TaskHandle_t xTask) {
    return xTask ? xTask->taskNumber : 0;
}

void vTaskStartScheduler(void) {
    BaseType_t ok =
        xTaskCreate(&idleTask, "IDLE", configMINIMAL_STACK_SIZE, nullptr, tskIDLE_PRIORITY, nullptr);
    if (ok == pdPASS)
        ok = xTaskCreate(&timerServiceTask, "Tmr Svc", configTIMER_TASK_STACK_DEPTH, nullptr,
                         configTIMER_TASK_PRIORITY, nullptr);
    configASSERT(ok == pdPASS);
    if (ok != pdPASS) return;
    // No tick may reach the kernel before the first task runs; starting it unmasks interrupts.
    portDISABLE_INTERRUPTS();
    nextUnblockTime = portMAX_DELAY;
    schedulerRunning = true;
    tickCount = 0;
    portCONFIGURE_TIMER_FOR_RUN_TIME_STATS();
    xPortStartScheduler();
}

BaseType_t xTaskIncrementTick(void) {
    bool switchRequired = false;
    const TickType_t now = tickCount + 1;
    tickCount = now;
    if (now == 0) {
        // The tick count wrapped: the overflow list becomes the current one.
        List* l = delayedList;
        delayedList = overflowDelayedList;
        overflowDelayedList = l;
        updateNextUnblockTime();
    }
    if (now >= nextUnblockTime) {
        for (;;) {
            if (delayedList->empty()) {
                nextUnblockTime = portMAX_DELAY;
                break;
            }
            Tcb* t = delayedList->headOwner();
            const TickType_t wake = t->stateItem.value;
            if (now < wake) {
                nextUnblockTime = wake;
                break;
            }
            rtos::listRemove(t->stateItem);
            if (t->eventItem.container) rtos::listRemove(t->eventItem);
            addToReady(t);
            if (t->priority >= pxCurrentTCB->priority) switchRequired = true;
        }
    }
    // Time slicing among the tasks of the running priority.
    if (readyLists[pxCurrentTCB->priority].count > 1) switchRequired = true;
    return switchRequired ? pdTRUE : pdFALSE;
}

void vTaskSwitchContext(void) {
    // The idle task is always ready, so some bit is set.
    const unsigned top = 31u - static_cast<unsigned>(__builtin_clz(readyPriorities));
    pxCurrentTCB = readyLists[top].nextOwner();
}

}  // extern "C"

namespace rtos {

void blockOnUnorderedEventList(List& waitList, TickType_t request, TickType_t ticks) {
    Tcb* t = pxCurrentTCB;
    t->eventItem.value = request;
    waitList.insertEnd(t->eventItem);
    addCurrentToDelayed(ticks, true);
    portYIELD_WITHIN_API();
}

void wakeFromUnorderedEventList(ListItem& item, TickType_t result) {
    item.value = result;
    Tcb* t = item.owner;
    rtos::listRemove(item);
    rtos::listRemove(t->stateItem);
    addToReady(t);
    if (t->priority > pxCurrentTCB->priority) portYIELD_WITHIN_API();
}

TickType_t takeEventItemValue() {
    Tcb* t = pxCurrentTCB;
    const TickType_t v = t->eventItem.value;
    t->eventItem.value = 0;
    return v;
}

}  // namespace rtos
