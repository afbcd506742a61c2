// Test-only object of the T60_APP_hooks build: takes the remote's tasks at their delay calls (the link wraps
// vTaskDelay and vTaskDelayUntil) to stop one task for good or to stall the whole system, at a virtual time
// of the first boot. Chosen through the environment:
//   T60_TEST_STOP_TASK=<task name>  the named task blocks for good in its next delay call
//   T60_TEST_STALL=1                the next task to delay masks interrupts and never runs on
//   T60_TEST_AT=<seconds>           from this virtual time on (default 3)
// The moment of the stop goes to the board log, so a test can measure what follows from it.
#include <cstdlib>
#include <cstring>
#include <string>

#include "FreeRTOS.h"
#include "stm32f4xx.h"
#include "task.h"
#include "vmcu/cpu.h"
#include "vmcu/mcu.h"

extern "C" void __real_vTaskDelay(TickType_t ticks);
extern "C" void __real_vTaskDelayUntil(TickType_t* previousWake, TickType_t increment);

namespace {

struct HookConfig {
    const char* stopTask = nullptr;
    bool stall = false;
    vmcu::Ticks at = vmcu::seconds(3);
};

HookConfig readConfig() {
    HookConfig c;
    c.stopTask = std::getenv("T60_TEST_STOP_TASK");
    const char* stall = std::getenv("T60_TEST_STALL");
    c.stall = stall != nullptr && std::strcmp(stall, "1") == 0;
    if (const char* at = std::getenv("T60_TEST_AT")) c.at = vmcu::seconds(std::atof(at));
    return c;
}

void maybeStop() {
    // Every boot is a fresh process image; a boot that began after the chosen moment (the restart that the
    // stop causes) runs undisturbed.
    static const HookConfig config = readConfig();
    static const vmcu::Ticks bootSeen = vmcu::now();
    if (bootSeen >= config.at || vmcu::now() < config.at) return;

    if (config.stall) {
        vmcu::boardLog("test: system stalled");
        __disable_irq();
        for (;;) __WFI();
    }
    const char* name = pcTaskGetName(nullptr);
    if (config.stopTask != nullptr && name != nullptr && std::strcmp(name, config.stopTask) == 0) {
        vmcu::boardLog(std::string("test: ") + name + " stopped");
        for (;;) __real_vTaskDelay(portMAX_DELAY);
    }
}

}  // namespace

extern "C" void __wrap_vTaskDelay(TickType_t ticks) {
    maybeStop();
    __real_vTaskDelay(ticks);
}

extern "C" void __wrap_vTaskDelayUntil(TickType_t* previousWake, TickType_t increment) {
    maybeStop();
    __real_vTaskDelayUntil(previousWake, increment);
}
