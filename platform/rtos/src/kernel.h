// Kernel internals shared by the task and event-group modules.
#pragma once
#include "FreeRTOS.h"
#include "list.h"
#include "task.h"

// One task. The layout is the chip's: the saved stack pointer must stay the first word (the context switch
// reads it through pxCurrentTCB).
struct TaskControlBlock {
    rtos::KPtr<StackType_t> topOfStack;
    rtos::ListItem stateItem;  // in a ready, delayed, suspended or termination list
    rtos::ListItem eventItem;  // in an event group's wait list; its value holds the wait request and result
    UBaseType_t priority;
    rtos::KPtr<StackType_t> stack;  // lowest word of the stack block
    UBaseType_t taskNumber;
    char name[configMAX_TASK_NAME_LEN];
};

namespace rtos {

// Bytes a control block takes, the same on the chip and the virtual board.
inline constexpr std::size_t kTcbBytes = 72;
static_assert(sizeof(TaskControlBlock) == kTcbBytes, "a control block has the chip's size on every build");

// Event-group waits (called with a critical section held).
// Puts the running task on `waitList` with `request` in its event item, blocking up to `ticks`
// (portMAX_DELAY: indefinitely), and requests the switch that happens when the critical section ends.
void blockOnUnorderedEventList(List& waitList, TickType_t request, TickType_t ticks);
// Wakes the owner of `item` with `result` stored in its event item; requests a switch if it outranks the
// running task.
void wakeFromUnorderedEventList(ListItem& item, TickType_t result);
// After a wait: the running task's event item value (the result), leaving the item ready for reuse.
TickType_t takeEventItemValue();

}  // namespace rtos
