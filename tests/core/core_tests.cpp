// The virtual MCU's exception model and SysTick, observed through the order and the virtual time at which
// handlers run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stm32f4xx.h"
#include "vmcu/core_access.h"
#include "vmcu/cpu.h"
#include "vmcu/event.h"
#include "vmcu/exceptions.h"
#include "vmcu/mcu.h"

namespace {

using vmcu::kFirstIrq;

std::vector<std::string> g_trace;
std::vector<vmcu::Ticks> g_times;
vmcu::Handler g_table[vmcu::kExceptionCount];

constexpr int kIrqA = kFirstIrq + TIM3_IRQn;
constexpr int kIrqB = kFirstIrq + TIM4_IRQn;
constexpr int kIrqC = kFirstIrq + USART1_IRQn;

void setPriority(IRQn_Type irq, unsigned prio) {
    NVIC_SetPriority(irq, prio);
}

void runFirmware(int (*entry)()) {
    vmcu::mcu().powerUp({0, 0, vmcu::seconds(1)});
    vmcu::exceptions().setVectorTable(g_table);
    g_trace.clear();
    g_times.clear();
    vmcu::mcu().run(nullptr, entry);
}

TEST(Exceptions, HigherPriorityPreemptsAndLowerTailChains) {
    g_table[kIrqA] = [] {
        g_trace.push_back("A+");
        NVIC->ISPR[0] = 1u << TIM4_IRQn;           // higher: preempts at once
        NVIC->ISPR[1] = 1u << (USART1_IRQn - 32);  // lower: waits for A to return
        g_trace.push_back("A-");
    };
    g_table[kIrqB] = [] { g_trace.push_back("B"); };
    g_table[kIrqC] = [] { g_trace.push_back("C"); };
    runFirmware([] {
        NVIC_SetPriorityGrouping(3);  // four bits of pre-emption priority
        setPriority(TIM3_IRQn, 3);
        setPriority(TIM4_IRQn, 1);
        setPriority(USART1_IRQn, 5);
        NVIC_EnableIRQ(TIM3_IRQn);
        NVIC_EnableIRQ(TIM4_IRQn);
        NVIC_EnableIRQ(USART1_IRQn);
        NVIC_SetPendingIRQ(TIM3_IRQn);
        g_trace.push_back("thread");
        return 0;
    });
    EXPECT_EQ(g_trace, (std::vector<std::string>{"A+", "B", "A-", "C", "thread"}));
}

TEST(Exceptions, PrimaskAndBasepriHoldBackWhatTheyMask) {
    g_table[kIrqA] = [] { g_trace.push_back("prio6"); };
    g_table[kIrqB] = [] { g_trace.push_back("prio2"); };
    runFirmware([] {
        NVIC_SetPriorityGrouping(3);
        setPriority(TIM3_IRQn, 6);
        setPriority(TIM4_IRQn, 2);
        NVIC_EnableIRQ(TIM3_IRQn);
        NVIC_EnableIRQ(TIM4_IRQn);
        __disable_irq();
        NVIC_SetPendingIRQ(TIM3_IRQn);
        NVIC_SetPendingIRQ(TIM4_IRQn);
        g_trace.push_back("masked");
        __set_BASEPRI(5 << 4);  // the kernel's ceiling: priority 5 and below stay masked
        __enable_irq();
        __NOP();
        g_trace.push_back("basepri");
        __set_BASEPRI(0);
        __NOP();
        g_trace.push_back("open");
        return 0;
    });
    EXPECT_EQ(g_trace, (std::vector<std::string>{"masked", "prio2", "basepri", "prio6", "open"}));
}

// With two bits of group priority and two of sub-priority (grouping 5), the priority fields read group:sub.
// TIM3 (A) and TIM4 (B) share IPR[7]; each field is set on its own, so one does not reset the other.
constexpr unsigned kGroup1Sub1 = 0b0101, kGroup1Sub0 = 0b0100;

void shareGroupOneWithSubPriorities() {
    NVIC_SetPriorityGrouping(5);
    setPriority(TIM3_IRQn, kGroup1Sub1);
    setPriority(TIM4_IRQn, kGroup1Sub0);
    NVIC_EnableIRQ(TIM3_IRQn);
    NVIC_EnableIRQ(TIM4_IRQn);
}

TEST(Exceptions, SubPriorityOrdersButDoesNotPreempt) {
    static std::uint32_t fields;
    g_table[kIrqA] = [] {
        g_trace.push_back("A+");
        NVIC_SetPendingIRQ(TIM4_IRQn);  // same group, better sub-priority: waits for A all the same
        __NOP();
        g_trace.push_back("A-");
    };
    g_table[kIrqB] = [] { g_trace.push_back("B"); };
    runFirmware([] {
        shareGroupOneWithSubPriorities();
        fields = NVIC->IPR[TIM3_IRQn / 4];
        NVIC_SetPendingIRQ(TIM3_IRQn);
        return 0;
    });
    EXPECT_EQ((fields >> (8 * (TIM3_IRQn % 4))) & 0xFFu, kGroup1Sub1 << 4);
    EXPECT_EQ((fields >> (8 * (TIM4_IRQn % 4))) & 0xFFu, kGroup1Sub0 << 4);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"A+", "A-", "B"}));
}

TEST(Exceptions, SubPriorityPicksFirstAmongPendingOfOneGroup) {
    g_table[kIrqA] = [] { g_trace.push_back("A"); };
    g_table[kIrqB] = [] { g_trace.push_back("B"); };
    runFirmware([] {
        shareGroupOneWithSubPriorities();
        __disable_irq();
        NVIC_SetPendingIRQ(TIM3_IRQn);  // the lower exception number, but the worse sub-priority
        NVIC_SetPendingIRQ(TIM4_IRQn);
        __enable_irq();
        __NOP();
        g_trace.push_back("thread");
        return 0;
    });
    EXPECT_EQ(g_trace, (std::vector<std::string>{"B", "A", "thread"}));
}

TEST(SysTickTimer, InterruptsEveryReloadPeriod) {
    g_table[vmcu::kSysTick] = [] { g_times.push_back(vmcu::now()); };
    runFirmware([] {
        vmcu::setCoreClockHz(100'000'000);
        SysTick->LOAD = 100'000 - 1;  // 1 ms at 100 MHz
        SysTick->VAL = 0;
        SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_TICKINT_Msk | SysTick_CTRL_ENABLE_Msk;
        while (g_times.size() < 3) __WFI();
        return 0;
    });
    ASSERT_EQ(g_times.size(), 3u);
    EXPECT_EQ(g_times[1] - g_times[0], vmcu::kTicksPerMs);
    EXPECT_EQ(g_times[2] - g_times[1], vmcu::kTicksPerMs);
}

TEST(SysTickTimer, CounterCountsDownAndSetsCountFlag) {
    static std::uint32_t first, second, flag;
    runFirmware([] {
        vmcu::setCoreClockHz(100'000'000);
        SysTick->LOAD = 999;
        SysTick->VAL = 0;
        SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_ENABLE_Msk;
        first = SysTick->VAL;
        for (int i = 0; i < 100; ++i) __NOP();
        second = SysTick->VAL;
        for (int i = 0; i < 1000; ++i) __NOP();
        flag = SysTick->CTRL & SysTick_CTRL_COUNTFLAG_Msk;
        return 0;
    });
    EXPECT_LE(first, 999u);
    EXPECT_GE(first, 990u);
    EXPECT_NEAR(static_cast<double>(first - second), 100.0 + 2, 3.0);  // 100 NOPs plus the accesses
    EXPECT_TRUE(flag);
}

TEST(SystemReset, RequestEndsTheBootAsSoftwareReset) {
    vmcu::mcu().powerUp({0, 0, vmcu::seconds(1)});
    auto reason = vmcu::mcu().run(nullptr, [] {
        NVIC_SystemReset();
        return 0;
    });
    EXPECT_EQ(reason, vmcu::StopReason::SoftwareReset);
}

// A paused run keeps the firmware where it was, mid-loop, and goes on from there on resume; a run that ends
// meanwhile reports why, as an unpaused one would.
TEST(PauseAndResume, FirmwareGoesOnWhereItWasPaused) {
    static int passes;
    passes = 0;
    vmcu::mcu().powerUp({0, 0, vmcu::seconds(1)});
    vmcu::Event pause([] { vmcu::mcu().pause(); });
    pause.scheduleAt(vmcu::seconds(0.001));
    auto reason = vmcu::mcu().run(nullptr, [] {
        while (vmcu::now() < vmcu::seconds(0.003)) {
            ++passes;
            vmcu::nop();
        }
        return 0;
    });
    ASSERT_EQ(reason, vmcu::StopReason::Paused);
    EXPECT_GE(vmcu::now(), vmcu::seconds(0.001));  // at the first instruction boundary from then on
    EXPECT_LT(vmcu::now(), vmcu::seconds(0.001) + vmcu::kTicksPerUs);
    const int before = passes;
    EXPECT_GT(before, 0);

    pause.scheduleAt(vmcu::seconds(0.002));
    EXPECT_EQ(vmcu::mcu().resume(), vmcu::StopReason::Paused);
    EXPECT_GT(passes, before);
    EXPECT_EQ(vmcu::mcu().resume(), vmcu::StopReason::FirmwareExited);
    EXPECT_GE(vmcu::now(), vmcu::seconds(0.003));
    EXPECT_EQ(vmcu::mcu().resume(), vmcu::StopReason::FirmwareExited);  // nothing left to resume
}

}  // namespace
