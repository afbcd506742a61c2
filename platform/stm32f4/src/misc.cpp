// NVIC and SysTick helpers (grouped priorities, vector table, low-power modes, SysTick clock source).
#include "misc.h"

#include "nvic_priority.h"
#include "reg_bits.h"

namespace {

constexpr uint32_t kVectKey = 0x05FAU << SCB_AIRCR_VECTKEY_Pos;
constexpr uint32_t kVtorMask = 0x1FFFFF80;

}  // namespace

namespace spl {

void setIrqPriorityByte(unsigned irq, uint8_t value) {
    const unsigned shift = (irq & 3u) * 8;
    replaceField(NVIC->IPR[irq >> 2], 0xFFu << shift, static_cast<uint32_t>(value) << shift);
}

// PRIGROUP = p puts the binary point after bit p of the priority byte. With 4 implemented bits [7:4],
// p <= 3 leaves all four for pre-emption, p = 7 none.
unsigned preemptionBits() {
    const unsigned prigroup = (SCB->AIRCR & SCB_AIRCR_PRIGROUP_Msk) >> SCB_AIRCR_PRIGROUP_Pos;
    const unsigned bits = 7u - prigroup;
    return bits > __NVIC_PRIO_BITS ? __NVIC_PRIO_BITS : bits;
}

}  // namespace spl

extern "C" {

void NVIC_PriorityGroupConfig(uint32_t NVIC_PriorityGroup) {
    SCB->AIRCR = kVectKey | (NVIC_PriorityGroup & SCB_AIRCR_PRIGROUP_Msk);
}

void NVIC_Init(NVIC_InitTypeDef* NVIC_InitStruct) {
    const NVIC_InitTypeDef& init = *NVIC_InitStruct;
    const unsigned irq = init.NVIC_IRQChannel;
    if (irq >= static_cast<unsigned>(spl::kIrqLimit)) return;
    if (init.NVIC_IRQChannelCmd == DISABLE) {
        NVIC->ICER[irq >> 5] = 1u << (irq & 0x1Fu);
        return;
    }
    // Each part is cut to its width so that an out-of-range value cannot spill into the other.
    const unsigned preBits = spl::preemptionBits();
    const unsigned subBits = __NVIC_PRIO_BITS - preBits;
    const uint32_t pre = init.NVIC_IRQChannelPreemptionPriority & ((1u << preBits) - 1u);
    const uint32_t sub = init.NVIC_IRQChannelSubPriority & ((1u << subBits) - 1u);
    const uint32_t priority = (pre << subBits | sub) << spl::kPriorityShift;
    spl::setIrqPriorityByte(irq, static_cast<uint8_t>(priority));
    NVIC->ISER[irq >> 5] = 1u << (irq & 0x1Fu);
}

void NVIC_SetVectorTable(uint32_t NVIC_VectTab, uint32_t Offset) {
    SCB->VTOR = NVIC_VectTab | (Offset & kVtorMask);
}

void NVIC_SystemLPConfig(uint8_t LowPowerMode, FunctionalState NewState) {
    spl::setBits(SCB->SCR, LowPowerMode, NewState);
}

void SysTick_CLKSourceConfig(uint32_t SysTick_CLKSource) {
    spl::setBits(SysTick->CTRL, SysTick_CTRL_CLKSOURCE_Msk,
                 SysTick_CLKSource == SysTick_CLKSource_HCLK ? ENABLE : DISABLE);
}

}  // extern "C"
