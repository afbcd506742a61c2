// The vector table of the virtual MCU: the chip's handler names, weak, so that the firmware's own
// definitions take their place exactly as on the chip.
#include <string>

#include "stm32f412_vectors.h"
#include "vmcu/core_access.h"
#include "vmcu/exceptions.h"
#include "vmcu/mcu.h"

extern "C" void vmcu_default_handler() {
    // The chip spins in its default handler: only higher-priority exceptions and the watchdog end that.
    vmcu::boardLog("unhandled exception " + std::to_string(vmcu::activeException()));
    for (;;) vmcu::waitForInterrupt();
}

#define VMCU_WEAK_HANDLER(number, name) \
    extern "C" void name() __attribute__((weak, alias("vmcu_default_handler")));
STM32F412_VECTORS(VMCU_WEAK_HANDLER)
#undef VMCU_WEAK_HANDLER

namespace vmcu {

static_assert(STM32F412_VECTOR_COUNT <= kExceptionCount, "the exception model covers every vector");

namespace {
struct VectorTable {
    Handler slots[kExceptionCount] = {};
    constexpr VectorTable() {
#define VMCU_VECTOR_SLOT(number, name) slots[number] = name;
        STM32F412_VECTORS(VMCU_VECTOR_SLOT)
#undef VMCU_VECTOR_SLOT
    }
};
constexpr VectorTable kTable;
}  // namespace

const Handler* const kVectorTable = kTable.slots;

}  // namespace vmcu
