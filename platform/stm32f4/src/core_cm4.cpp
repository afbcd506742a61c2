// Cortex-M4 core helpers: NVIC enable/pending/priority, priority grouping, system reset, SysTick set-up.
#include "nvic_priority.h"
#include "reg_bits.h"
#include "stm32f4xx.h"

namespace {

// Controls interrupts, priorities, reset and the system tick through the Cortex-M4 core registers.
// Interrupt numbers from 0 up use the NVIC arrays, while negative ones are core exceptions whose
// priorities live in SCB, so the priority calls choose between two register sets. Numbers outside
// both ranges are ignored. The key is needed in each AIRCR write, since the core discards a write
// without it.
constexpr uint32_t kVectKey = 0x05FAU << SCB_AIRCR_VECTKEY_Pos;

bool validIrq(IRQn_Type irq) {
    return static_cast<int>(irq) >= 0 && static_cast<int>(irq) < spl::kIrqLimit;
}
uint32_t irqBit(IRQn_Type irq) {
    // With irqWord, interrupt 37 maps to word 37 >> 5 = 1 and bit 37 & 31 = 5.
    return 1u << (static_cast<unsigned>(irq) & 0x1Fu);
}
unsigned irqWord(IRQn_Type irq) {
    return static_cast<unsigned>(irq) >> 5;
}

// Index of a system exception's priority byte in SHPR (MemManage = 0 .. SysTick = 11), or -1 for the
// exceptions with fixed priority (reset, NMI, HardFault).
int systemPriorityIndex(IRQn_Type irq) {
    // SysTick is -1: -1 & 0xF = 15, minus 4 gives 11. HardFault, -13, gives 3 - 4 = -1 and is
    // rejected.
    const int index = (static_cast<int>(irq) & 0xF) - 4;
    return irq < 0 && index >= 0 ? index : -1;
}

}  // namespace

extern "C" {

void NVIC_SystemReset(void) {
    __DSB();  // complete outstanding memory accesses first
    // The store replaces the whole register, so the priority grouping is read back and kept.
    SCB->AIRCR = kVectKey | (SCB->AIRCR & SCB_AIRCR_PRIGROUP_Msk) | SCB_AIRCR_SYSRESETREQ_Msk;
    __DSB();
    for (;;) __NOP();  // the reset takes effect a few cycles later
}

void NVIC_EnableIRQ(IRQn_Type irq) {
    // Zeros written here have no effect, so a plain store leaves other interrupts alone and needs
    // no read-modify-write.
    if (validIrq(irq)) NVIC->ISER[irqWord(irq)] = irqBit(irq);
}

void NVIC_DisableIRQ(IRQn_Type irq) {
    if (validIrq(irq)) NVIC->ICER[irqWord(irq)] = irqBit(irq);
}

void NVIC_SetPendingIRQ(IRQn_Type irq) {
    if (validIrq(irq)) NVIC->ISPR[irqWord(irq)] = irqBit(irq);
}

void NVIC_ClearPendingIRQ(IRQn_Type irq) {
    if (validIrq(irq)) NVIC->ICPR[irqWord(irq)] = irqBit(irq);
}

void NVIC_SetPriority(IRQn_Type irq, uint32_t priority) {
    // The cast drops excess bits: with four priority bits, 5 becomes 0x50, but 16 wraps to 0, the
    // most urgent level.
    const auto value = static_cast<uint8_t>(priority << spl::kPriorityShift);
    if (validIrq(irq)) {
        spl::setIrqPriorityByte(static_cast<unsigned>(irq), value);
        return;
    }
    const int index = systemPriorityIndex(irq);
    if (index < 0) return;
    const unsigned shift = (static_cast<unsigned>(index) & 3u) * 8;
    // SysTick, index 11, lands in SHPR[2] at shift 24.
    spl::replaceField(SCB->SHPR[index >> 2], 0xFFu << shift, static_cast<uint32_t>(value) << shift);
}

uint32_t NVIC_GetPriority(IRQn_Type irq) {
    uint32_t word;
    unsigned byte;
    if (validIrq(irq)) {
        word = NVIC->IPR[static_cast<unsigned>(irq) >> 2];
        byte = static_cast<unsigned>(irq) & 3u;
    } else {
        const int index = systemPriorityIndex(irq);
        // Fixed-priority exceptions also read as 0, the same as the most urgent configurable
        // level.
        if (index < 0) return 0;
        word = SCB->SHPR[index >> 2];
        byte = static_cast<unsigned>(index) & 3u;
    }
    return ((word >> (byte * 8)) & 0xFFu) >> spl::kPriorityShift;
}

void NVIC_SetPriorityGrouping(uint32_t group) {
    // The key field does not read back as the key, so it is cleared before the OR; the reset
    // request is masked out too.
    const uint32_t keep =
        SCB->AIRCR & ~(SCB_AIRCR_VECTKEY_Msk | SCB_AIRCR_PRIGROUP_Msk | SCB_AIRCR_SYSRESETREQ_Msk);
    SCB->AIRCR = kVectKey | keep | ((group & 7u) << SCB_AIRCR_PRIGROUP_Pos);
}

uint32_t SysTick_Config(uint32_t ticks) {
    // For 0 the unsigned subtraction wraps to 0xFFFFFFFF and fails the same test; 0x1000000 ticks
    // still fits.
    if (ticks - 1u > SysTick_LOAD_RELOAD_Msk) return 1;  // 0 or more than 24 bits: impossible
    SysTick->LOAD = ticks - 1u;
    NVIC_SetPriority(SysTick_IRQn, (1u << __NVIC_PRIO_BITS) - 1u);  // lowest priority
    // Any write clears the counter, so the first period starts from LOAD; enabling comes last.
    SysTick->VAL = 0;
    SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_TICKINT_Msk | SysTick_CTRL_ENABLE_Msk;
    return 0;
}

}  // extern "C"
