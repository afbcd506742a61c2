#include "stm32f4xx_it.h"

#include "stm32f4xx.h"

// A fault stops the unit where it is; once the start task has armed the independent watchdog, the watchdog
// resets it about 4.1 s later and the next start reports the watchdog reset.
[[noreturn]] static void StopHere(void) {
    for (;;) __WFI();
}

extern "C" void NMI_Handler(void) {}

extern "C" void HardFault_Handler(void) {
    StopHere();
}

extern "C" void MemManage_Handler(void) {
    StopHere();
}

extern "C" void BusFault_Handler(void) {
    StopHere();
}

extern "C" void UsageFault_Handler(void) {
    StopHere();
}

extern "C" void DebugMon_Handler(void) {}
