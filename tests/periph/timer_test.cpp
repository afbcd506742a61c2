// Timers: update period on each bus, preload behaviour, one-pulse mode, PWM waveforms on the channel pins.
#include <vector>

#include "periph_fixture.h"

namespace periph_test {
namespace {

using vmcu::Ticks;

std::vector<Ticks> g_updates;
TIM_TypeDef* g_timer = nullptr;

void recordUpdate() {
    const Ticks entered = vmcu::now();
    if (g_timer->SR & TIM_SR_UIF) {
        g_updates.push_back(entered);
        g_timer->SR = ~TIM_SR_UIF;
    }
}

class TimerTest : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        g_updates.clear();
    }
    static void enableClock(TIM_TypeDef* tim) {
        if (tim == TIM3) RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
        if (tim == TIM4) RCC->APB1ENR |= RCC_APB1ENR_TIM4EN;
        if (tim == TIM10) RCC->APB2ENR |= RCC_APB2ENR_TIM10EN;
    }
    // The peripheral library's time-base set-up: prescaler and period, an update event to load them.
    static void startTimeBase(TIM_TypeDef* tim, std::uint32_t psc, std::uint32_t arr, IRQn_Type irq) {
        enableClock(tim);
        g_timer = tim;
        tim->PSC = psc;
        tim->ARR = arr;
        tim->EGR = TIM_EGR_UG;
        tim->SR = ~TIM_SR_UIF;
        tim->DIER |= TIM_DIER_UIE;
        onInterrupt(irq, recordUpdate);
        tim->CR1 |= TIM_CR1_CEN;
    }
    static void waitForUpdates(std::size_t n) {
        while (g_updates.size() < n) __WFI();
    }
};

struct PeriodCase {
    const char* name;
    TIM_TypeDef* timer;
    IRQn_Type irq;
    unsigned apb1Divider;  // 0: stay on the 16 MHz HSI
    unsigned apb2Divider;
    std::uint32_t psc;
    std::uint32_t arr;
    Ticks period;
};
void PrintTo(const PeriodCase& c, std::ostream* os) {
    *os << c.name;
}

class UpdatePeriod : public TimerTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(UpdatePeriod, FollowsPrescalerReloadAndBusClock) {
    const PeriodCase& c = GetParam();
    if (c.apb1Divider) setClocks(c.apb1Divider, c.apb2Divider);
    startTimeBase(c.timer, c.psc, c.arr, c.irq);
    const Ticks start = vmcu::now();
    waitForUpdates(4);
    EXPECT_EQ(g_updates[0] - start, c.period);
    for (std::size_t i = 1; i < g_updates.size(); ++i) EXPECT_EQ(g_updates[i] - g_updates[i - 1], c.period);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpdatePeriod,
    ::testing::Values(
        // APB2 50 MHz -> TIM10 at 100 MHz: the firmware's 1 ms tick.
        PeriodCase{"Tim10OnApb2Div2", TIM10, TIM1_UP_TIM10_IRQn, 4, 2, 99, 999, vmcu::kTicksPerMs},
        // APB2 undivided: the timer runs at PCLK2 itself (100 MHz).
        PeriodCase{"Tim10OnApb2Div1", TIM10, TIM1_UP_TIM10_IRQn, 4, 1, 99, 999, vmcu::kTicksPerMs},
        PeriodCase{"Tim10OnApb2Div4", TIM10, TIM1_UP_TIM10_IRQn, 4, 4, 99, 999, 2 * vmcu::kTicksPerMs},
        // APB1 25 MHz -> 50 MHz timers: the buzzer's time base and the RF bit timing.
        PeriodCase{"Tim3OnApb1Div4", TIM3, TIM3_IRQn, 4, 2, 99, 499, vmcu::kTicksPerMs},
        PeriodCase{"Tim4OnApb1Div4", TIM4, TIM4_IRQn, 4, 2, 49, 499, 500 * vmcu::kTicksPerUs},
        PeriodCase{"Tim4OnApb1Div1", TIM4, TIM4_IRQn, 1, 1, 0, 9999, 100 * vmcu::kTicksPerUs},
        PeriodCase{"Tim3OnHsi", TIM3, TIM3_IRQn, 0, 0, 15, 999, vmcu::kTicksPerMs}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimerTest, OddClockRatiosDoNotDrift) {
    // At 16 MHz a timer clock is 6.25 ticks: periods alternate around the exact value without drifting.
    startTimeBase(TIM3, 2, 6, TIM3_IRQn);
    waitForUpdates(41);
    EXPECT_EQ(g_updates[40] - g_updates[0], 40u * 21u * 625u / 100u);
}

TEST_F(TimerTest, CounterReadsTheElapsedCounts) {
    setClocks(4, 2);
    startTimeBase(TIM10, 99, 999, TIM1_UP_TIM10_IRQn);
    const Ticks start = vmcu::now();
    spinUntil(start + 250 * vmcu::kTicksPerUs);
    const std::uint32_t cnt = TIM10->CNT;
    EXPECT_GE(cnt, 249u);
    EXPECT_LE(cnt, 251u);
    TIM10->CR1 &= ~TIM_CR1_CEN;
    const std::uint32_t held = TIM10->CNT;
    spinUntil(vmcu::now() + vmcu::kTicksPerMs);
    EXPECT_EQ(TIM10->CNT, held);
}

TEST_F(TimerTest, PrescalerWaitsForTheUpdateEventAndPreloadedReloadToo) {
    setClocks(4, 2);
    TIM10->CR1 = TIM_CR1_ARPE;
    startTimeBase(TIM10, 99, 999, TIM1_UP_TIM10_IRQn);  // 1 ms
    TIM10->PSC = 199;                                   // 2 ms once the next update has loaded it
    TIM10->ARR = 499;                                   // preloaded: also from the next update on
    waitForUpdates(3);
    EXPECT_EQ(g_updates[1] - g_updates[0], vmcu::kTicksPerMs);
    EXPECT_EQ(g_updates[2] - g_updates[1], vmcu::kTicksPerMs);  // 200 * 500 counts of 100 MHz
}

TEST_F(TimerTest, UnbufferedReloadActsAtOnce) {
    setClocks(4, 2);
    startTimeBase(TIM10, 99, 999, TIM1_UP_TIM10_IRQn);
    waitForUpdates(1);
    TIM10->ARR = 99;  // no ARPE: the running period ends at count 99
    waitForUpdates(3);
    EXPECT_LE(g_updates[1] - g_updates[0], 100 * vmcu::kTicksPerUs);
    EXPECT_EQ(g_updates[2] - g_updates[1], 100 * vmcu::kTicksPerUs);
}

TEST_F(TimerTest, OnePulseModeStopsAtTheUpdate) {
    setClocks(4, 2);
    TIM10->CR1 = TIM_CR1_OPM;
    startTimeBase(TIM10, 99, 999, TIM1_UP_TIM10_IRQn);
    waitForUpdates(1);
    spinUntil(vmcu::now() + 5 * vmcu::kTicksPerMs);
    EXPECT_EQ(g_updates.size(), 1u);
    EXPECT_EQ(TIM10->CR1 & TIM_CR1_CEN, 0u);
    EXPECT_EQ(TIM10->CNT, 0u);
}

TEST_F(TimerTest, UpdateRequestSourceKeepsSoftwareUpdatesQuiet) {
    RCC->APB2ENR |= RCC_APB2ENR_TIM10EN;
    TIM10->EGR = TIM_EGR_UG;
    EXPECT_EQ(TIM10->SR & TIM_SR_UIF, TIM_SR_UIF);
    TIM10->SR = 0;
    TIM10->CR1 = TIM_CR1_URS;
    TIM10->EGR = TIM_EGR_UG;
    EXPECT_EQ(TIM10->SR & TIM_SR_UIF, 0u);
}

TEST_F(TimerTest, FlagsClearOnlyByWritingZero) {
    RCC->APB2ENR |= RCC_APB2ENR_TIM10EN;
    TIM10->EGR = TIM_EGR_UG | TIM_SR_CC1IF;
    TIM10->SR = ~0u;  // writing 1 leaves a flag set
    EXPECT_EQ(TIM10->SR, TIM_SR_UIF | TIM_SR_CC1IF);
    TIM10->SR = ~TIM_SR_CC1IF;
    EXPECT_EQ(TIM10->SR, TIM_SR_UIF);
}

// ---- PWM ------------------------------------------------------------------------------------------------

struct Edge {
    bool level;
    Ticks when;
};

struct PwmCase {
    const char* name;
    std::uint32_t mode;  // OC4M
    bool inverted;       // CC4P
    std::uint32_t ccr;
    Ticks high;  // per period of 1 ms; 0 or a full period for a constant line
};
void PrintTo(const PwmCase& c, std::ostream* os) {
    *os << c.name;
}

class Pwm : public TimerTest, public ::testing::WithParamInterface<PwmCase> {};

// The buzzer set-up: TIM3 channel 4 on PC9 (AF2), prescaler 99, period 499 at 50 MHz: 1 kHz.
void startBuzzerPwm(std::uint32_t mode, bool inverted, std::uint32_t ccr) {
    RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
    configurePin(GPIOC, 9, Mode::Af, false, Pull::Up, 2);
    TIM3->PSC = 99;
    TIM3->ARR = 499;
    TIM3->CCMR2 = mode << 12 | TIM_CCMR2_OC4PE;
    TIM3->CCR4 = ccr;
    TIM3->CCER = TIM_CCER_CC4E | (inverted ? TIM_CCER_CC4P : 0);
    TIM3->CR1 = TIM_CR1_ARPE;
    TIM3->EGR = TIM_EGR_UG;
    TIM3->CR1 |= TIM_CR1_CEN;
}

TEST_P(Pwm, GivesTheFrequencyAndDutyOnThePin) {
    const PwmCase& c = GetParam();
    setClocks(4, 2);
    startBuzzerPwm(c.mode, c.inverted, c.ccr);
    std::vector<Edge> edges;
    auto watch = vmcu::pins().watch({'C', 9}, [&](bool level, Ticks t) { edges.push_back({level, t}); });
    spinUntil(vmcu::now() + 10 * vmcu::kTicksPerMs);
    const Ticks period = vmcu::kTicksPerMs;
    if (c.high == 0 || c.high == period) {
        EXPECT_TRUE(edges.empty());
        EXPECT_EQ(vmcu::pins().level({'C', 9}), c.high == period);
        return;
    }
    ASSERT_GE(edges.size(), 18u);
    // Rising to rising is one period, rising to falling the duty.
    std::vector<Ticks> rises, falls;
    for (const Edge& e : edges) (e.level ? rises : falls).push_back(e.when);
    for (std::size_t i = 1; i < rises.size(); ++i) EXPECT_EQ(rises[i] - rises[i - 1], period);
    for (Ticks r : rises) {
        for (Ticks f : falls) {
            if (f > r && f < r + period) {
                EXPECT_EQ(f - r, c.high);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Pwm,
                         ::testing::Values(
                             // High while the counter is below 249 of 500 counts of 2 us.
                             PwmCase{"Mode1", 6, false, 249, 249 * 2 * vmcu::kTicksPerUs},
                             PwmCase{"Mode2", 7, false, 249, 251 * 2 * vmcu::kTicksPerUs},
                             PwmCase{"Mode1ActiveLow", 6, true, 249, 251 * 2 * vmcu::kTicksPerUs},
                             PwmCase{"Mode1Short", 6, false, 50, 50 * 2 * vmcu::kTicksPerUs},
                             PwmCase{"ZeroCompareIsLow", 6, false, 0, 0},
                             PwmCase{"CompareBeyondPeriodIsHigh", 6, false, 600, vmcu::kTicksPerMs}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimerTest, DisabledChannelReleasesThePin) {
    setClocks(4, 2);
    startBuzzerPwm(6, false, 249);
    EXPECT_TRUE(vmcu::pins().mcuDrives({'C', 9}));
    TIM3->CCER &= ~TIM_CCER_CC4E;  // tone off: the pull-up holds the line high
    EXPECT_FALSE(vmcu::pins().mcuDrives({'C', 9}));
    std::vector<Edge> edges;
    auto watch = vmcu::pins().watch({'C', 9}, [&](bool level, Ticks t) { edges.push_back({level, t}); });
    spinUntil(vmcu::now() + 3 * vmcu::kTicksPerMs);
    EXPECT_TRUE(edges.empty());
    EXPECT_TRUE(vmcu::pins().level({'C', 9}));
}

TEST_F(TimerTest, ChannelDrivesOnlyThePinsRoutedToIt) {
    setClocks(4, 2);
    RCC->APB1ENR |= RCC_APB1ENR_TIM4EN;
    configurePin(GPIOB, 9, Mode::Af, false, Pull::None, 2);  // TIM4_CH4
    configurePin(GPIOB, 8, Mode::Af, false, Pull::None, 1);  // AF1 has no TIM4 signal on PB8
    TIM4->PSC = 49;
    TIM4->ARR = 499;
    TIM4->CCMR2 = 6u << 12 | 6u << 4;  // CH3 and CH4 in PWM mode 1
    TIM4->CCR3 = 100;
    TIM4->CCR4 = 100;
    TIM4->CCER = TIM_CCER_CC3E | TIM_CCER_CC4E;
    TIM4->EGR = TIM_EGR_UG;
    TIM4->CR1 = TIM_CR1_CEN;
    unsigned pb9 = 0, pb8 = 0;
    auto w9 = vmcu::pins().watch({'B', 9}, [&](bool, Ticks) { ++pb9; });
    auto w8 = vmcu::pins().watch({'B', 8}, [&](bool, Ticks) { ++pb8; });
    spinUntil(vmcu::now() + 2 * vmcu::kTicksPerMs);
    EXPECT_EQ(pb9, 8u);  // 500 us periods: four of them
    EXPECT_EQ(pb8, 0u);
}

TEST_F(TimerTest, ClockChangeRescalesARunningTimer) {
    setClocks(4, 2);
    startTimeBase(TIM3, 99, 499, TIM3_IRQn);  // 1 ms at 50 MHz
    waitForUpdates(2);
    RCC->CFGR = (RCC->CFGR & ~RCC_CFGR_PPRE1) | 4u << RCC_CFGR_PPRE1_Pos;  // APB1 /2: timers at 100 MHz
    waitForUpdates(5);
    EXPECT_EQ(g_updates[4] - g_updates[3], 500 * vmcu::kTicksPerUs);
}

}  // namespace
}  // namespace periph_test
