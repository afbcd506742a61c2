// Reset sequence of the chip: floating-point unit on, clock reset (SystemInit), C run-time set-up, main.
#include <stdint.h>

#include "stm32f4xx.h"

extern "C" {
// Section boundaries from the linker script.
extern uint32_t _sidata;  // load address of .data in flash
extern uint32_t _sdata;
extern uint32_t _edata;
extern uint32_t _sbss;
extern uint32_t _ebss;

void __libc_init_array(void);
int main(void);

// The firmware's clock reset replaces this; an image without one keeps the reset clock (HSI 16 MHz).
__attribute__((weak)) void SystemInit(void) {}

[[noreturn]] void Reset_Handler(void) {
    // Full access to coprocessors 10 and 11 before any code that may use the floating-point registers runs:
    // everything here is compiled for the hard-float ABI.
    SCB->CPACR = SCB->CPACR | (0xFu << 20);
    __DSB();
    __ISB();

    SystemInit();

    // Initialised data from its flash image, then zeroed data. Word loops: the linker script aligns all four
    // boundaries to 4 bytes.
    const uint32_t* src = &_sidata;
    for (uint32_t* dst = &_sdata; dst < &_edata;) {
        *dst++ = *src++;
    }
    for (uint32_t* dst = &_sbss; dst < &_ebss;) {
        *dst++ = 0;
    }

    // Static constructors (and .preinit_array / .init_array functions).
    __libc_init_array();

    main();

    // main is not meant to return; if it does, stay here rather than run off into flash.
    for (;;) {
    }
}
}  // extern "C"
