// Interrupt priorities as NVIC_Init encodes them for each priority grouping, observed in the virtual core's
// exception state.
#include <gtest/gtest.h>

#include "misc.h"
#include "vmcu/exceptions.h"

namespace {

// Cortex-M numbers external interrupts from exception 16 upwards, so USART1_IRQn, which is 37, is
// looked up as exception 53.
int exceptionOf(IRQn_Type irq) {
    return vmcu::kFirstIrq + static_cast<int>(irq);
}

class Nvic : public ::testing::Test {
  protected:
    void SetUp() override {
        // The exception state is reached through a global accessor, so priorities and enables set
        // by an earlier test have to be dropped here.
        vmcu::exceptions().reset();
        // ResetGroupingGivesAllBitsToPreemption configures no grouping itself and relies on this
        // 0.
        vmcu::exceptions().setPriorityGrouping(0);
    }
    // The channel field is an unsigned byte, so this helper suits external interrupts; the
    // negative numbers of system exceptions go through NVIC_SetPriority instead.
    static void init(IRQn_Type irq, uint8_t pre, uint8_t sub, FunctionalState on = ENABLE) {
        NVIC_InitTypeDef n{static_cast<uint8_t>(irq), pre, sub, on};
        NVIC_Init(&n);
    }
};

struct PriorityCase {
    uint32_t group;
    uint8_t pre, sub;
    // Group 2 with pre 2 and sub 1 joins binary 10 and 01 to 1001, which gives 0x90.
    uint8_t byte;  // resulting priority byte (upper four bits implemented)
};

// The group constants hold PRIGROUP in bits 10:8, counted the opposite way: group 4 is 0x300, and
// 7 - 3 prints 4. The int{} conversions make the bytes print as numbers rather than characters.
void PrintTo(const PriorityCase& c, std::ostream* os) {
    *os << "group " << (7 - (c.group >> 8)) << " pre " << int{c.pre} << " sub " << int{c.sub};
}

class NvicPriority : public Nvic, public ::testing::WithParamInterface<PriorityCase> {};

TEST_P(NvicPriority, EncodesPreemptionAboveSubPriority) {
    const PriorityCase& c = GetParam();
    NVIC_PriorityGroupConfig(c.group);
    init(USART1_IRQn, c.pre, c.sub);
    EXPECT_EQ(vmcu::exceptions().priorityByte(exceptionOf(USART1_IRQn)), c.byte);
    EXPECT_TRUE(vmcu::exceptions().isEnabled(exceptionOf(USART1_IRQn)));
}

// In the cut cases, group 2 keeps two bits of each part: 5 becomes 1 and 7 becomes 3, so 01 11
// gives 0x70. Group 0 has no pre-emption bits, so pre 3 vanishes and sub 2 gives 0x20.
INSTANTIATE_TEST_SUITE_P(Groups, NvicPriority,
                         ::testing::Values(
                             // Group 4: four pre-emption bits; the sub-priority has no bits.
                             PriorityCase{NVIC_PriorityGroup_4, 2, 1, 0x20},
                             PriorityCase{NVIC_PriorityGroup_4, 3, 3, 0x30},
                             PriorityCase{NVIC_PriorityGroup_4, 15, 0, 0xF0},
                             PriorityCase{NVIC_PriorityGroup_3, 5, 1, 0xB0},  // pre 3 bits, sub 1 bit
                             PriorityCase{NVIC_PriorityGroup_2, 2, 1, 0x90},  // 2 + 2
                             PriorityCase{NVIC_PriorityGroup_1, 1, 3, 0xB0},  // 1 + 3
                             PriorityCase{NVIC_PriorityGroup_0, 0, 5, 0x50},  // 0 + 4
                             // Out-of-range parts are cut to their width and do not spill into each other.
                             PriorityCase{NVIC_PriorityGroup_2, 5, 7, 0x70},
                             PriorityCase{NVIC_PriorityGroup_0, 3, 2, 0x20}));

TEST_F(Nvic, ResetGroupingGivesAllBitsToPreemption) {
    // PRIGROUP 0 after reset: the binary point lies below the implemented bits.
    init(TIM4_IRQn, 3, 1);
    // Pre 3 fills the upper four bits and sub 1 finds no bit to land in.
    EXPECT_EQ(vmcu::exceptions().priorityByte(exceptionOf(TIM4_IRQn)), 0x30);
}

TEST_F(Nvic, LeavesNeighboursInTheSamePriorityWordAlone) {
    NVIC_PriorityGroupConfig(NVIC_PriorityGroup_4);
    init(TIM3_IRQn, 5, 0);  // IRQs 28..31 share one IPR word
    init(TIM2_IRQn, 9, 0);
    init(TIM4_IRQn, 1, 0);
    // The checks wait until all three bytes are written, in the order 29, 28, 30, so a write that
    // clobbered a neighbour on either side would show.
    EXPECT_EQ(vmcu::exceptions().priorityByte(exceptionOf(TIM2_IRQn)), 0x90);
    EXPECT_EQ(vmcu::exceptions().priorityByte(exceptionOf(TIM3_IRQn)), 0x50);
    EXPECT_EQ(vmcu::exceptions().priorityByte(exceptionOf(TIM4_IRQn)), 0x10);
}

TEST_F(Nvic, DisableClearsOnlyTheEnable) {
    NVIC_PriorityGroupConfig(NVIC_PriorityGroup_4);
    init(TIM1_UP_TIM10_IRQn, 2, 1);
    // With DISABLE the priority arguments are ignored: the byte stays 0x20 from the first call
    // instead of becoming 0x70.
    init(TIM1_UP_TIM10_IRQn, 7, 0, DISABLE);
    EXPECT_FALSE(vmcu::exceptions().isEnabled(exceptionOf(TIM1_UP_TIM10_IRQn)));
    EXPECT_EQ(vmcu::exceptions().priorityByte(exceptionOf(TIM1_UP_TIM10_IRQn)), 0x20);
}

TEST_F(Nvic, PriorityGroupConfigSetsTheGrouping) {
    NVIC_PriorityGroupConfig(NVIC_PriorityGroup_4);
    EXPECT_EQ(vmcu::exceptions().priorityGrouping(), 3u);
    // This call takes the bare field value, whereas NVIC_PriorityGroupConfig takes it already
    // shifted to bits 10:8.
    NVIC_SetPriorityGrouping(5);
    EXPECT_EQ(vmcu::exceptions().priorityGrouping(), 5u);
}

TEST_F(Nvic, SystemExceptionPrioritiesGoToShpr) {
    // NVIC_SetPriority takes the unshifted level and puts it in the upper four bits, so 15 is
    // stored as 0xF0 and NVIC_GetPriority shifts it back.
    NVIC_SetPriority(SysTick_IRQn, 15);
    NVIC_SetPriority(PendSV_IRQn, 14);
    NVIC_SetPriority(SVCall_IRQn, 3);
    EXPECT_EQ(vmcu::exceptions().priorityByte(vmcu::kSysTick), 0xF0);
    EXPECT_EQ(vmcu::exceptions().priorityByte(vmcu::kPendSv), 0xE0);
    EXPECT_EQ(vmcu::exceptions().priorityByte(vmcu::kSvCall), 0x30);
    EXPECT_EQ(NVIC_GetPriority(SysTick_IRQn), 15u);
    EXPECT_EQ(NVIC_GetPriority(PendSV_IRQn), 14u);
    // A non-negative number takes the same functions to the interrupt priority registers instead
    // of SHPR.
    NVIC_SetPriority(USART1_IRQn, 6);
    EXPECT_EQ(NVIC_GetPriority(USART1_IRQn), 6u);
}

}  // namespace
