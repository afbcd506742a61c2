// Exception and interrupt vector table of the STM32F412. Every entry is a weak alias of Default_Handler, so a
// firmware takes over an interrupt just by defining the handler under its usual name.
#include <stdint.h>

#include "stm32f412_vectors.h"

extern "C" {
extern uint32_t _estack;  // top of the main stack, from the linker script

void Reset_Handler(void);

// An interrupt nobody claimed: stop here, where a debugger shows which vector fired (IPSR).
void Default_Handler(void) {
    for (;;) {
    }
}

#define T60_WEAK_HANDLER(number, name) void name(void) __attribute__((weak, alias("Default_Handler")));
STM32F412_VECTORS(T60_WEAK_HANDLER)
#undef T60_WEAK_HANDLER
}  // extern "C"

namespace {

using Handler = void (*)(void);

// Word 0 is the initial main stack pointer, the rest are handler addresses; reserved slots hold 0.
struct VectorTable {
    uint32_t* initialStack;
    Handler handlers[STM32F412_VECTOR_COUNT - 1];  // exception 1 (reset) onwards
};

constexpr VectorTable makeVectorTable() {
    VectorTable t{&_estack, {}};
    t.handlers[0] = Reset_Handler;
#define T60_VECTOR_SLOT(number, name) t.handlers[(number)-1] = name;
    STM32F412_VECTORS(T60_VECTOR_SLOT)
#undef T60_VECTOR_SLOT
    return t;
}

}  // namespace

extern "C" __attribute__((section(".isr_vector"), used)) const VectorTable g_pfnVectors = makeVectorTable();
