// How a kernel port switches tasks on the virtual MCU. The chip swaps stack pointers in its context-switch
// exception and needs nothing beyond the core instructions of chip_binding.h; the virtual MCU runs each task
// on an execution context of its own (a host stack), switched to explicitly where the chip would switch.
#pragma once
#include "vmcu/context.h"
#include "vmcu/exceptions.h"

// A task's execution context: created with its entry, switched to with switchTo, left for good with leaveFor.
using TaskContext = vmcu::Context;

// A task entered for the first time was switched to from within the context-switch exception of the task it
// replaces (or from the scheduler's start): that exception ends here, on the new context.
static inline void TaskContextEntered(void) {
    vmcu::exceptions().returnFromHandlerOnNewContext();
}
