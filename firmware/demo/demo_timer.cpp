#include "demo_timer.h"

#include "bitband.h"
#include "stm32f4xx_conf.h"

volatile uint32_t DemoTimerTicks = 0;

namespace {

// One bit per 100 ms step, lowest first: on, off, on, off, on, then five steps off.
constexpr uint16_t kPattern = 0x0015;
constexpr uint32_t kPatternSteps = 10;

uint32_t Apb1TimerClock(void) {
    RCC_ClocksTypeDef clocks;
    RCC_GetClocksFreq(&clocks);
    // Timers on a divided APB run at twice the bus clock.
    return clocks.HCLK_Frequency == clocks.PCLK1_Frequency ? clocks.PCLK1_Frequency
                                                           : 2 * clocks.PCLK1_Frequency;
}

}  // namespace

void DemoTimerInit(void) {
    RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOB, ENABLE);
    GPIO_InitTypeDef pin;
    pin.GPIO_Pin = GPIO_Pin_8;
    pin.GPIO_Mode = GPIO_Mode_OUT;
    pin.GPIO_Speed = GPIO_Speed_2MHz;
    pin.GPIO_OType = GPIO_OType_PP;
    pin.GPIO_PuPd = GPIO_PuPd_NOPULL;
    GPIO_Init(GPIOB, &pin);
    GPIO_ResetBits(GPIOB, GPIO_Pin_8);

    RCC_APB1PeriphClockCmd(RCC_APB1Periph_TIM3, ENABLE);
    TIM_TimeBaseInitTypeDef base;
    TIM_TimeBaseStructInit(&base);
    base.TIM_Prescaler = static_cast<uint16_t>(Apb1TimerClock() / 10000 - 1);
    base.TIM_Period = 1000 - 1;
    base.TIM_CounterMode = TIM_CounterMode_Up;
    base.TIM_ClockDivision = TIM_CKD_DIV1;
    TIM_TimeBaseInit(TIM3, &base);
    TIM_ClearITPendingBit(TIM3, TIM_IT_Update);  // the update event of the set-up is no period
    TIM_ITConfig(TIM3, TIM_IT_Update, ENABLE);

    NVIC_InitTypeDef irq;
    irq.NVIC_IRQChannel = TIM3_IRQn;
    irq.NVIC_IRQChannelPreemptionPriority = 6;
    irq.NVIC_IRQChannelSubPriority = 0;
    irq.NVIC_IRQChannelCmd = ENABLE;
    NVIC_Init(&irq);

    TIM_Cmd(TIM3, ENABLE);
}

extern "C" void TIM3_IRQHandler(void) {
    if (TIM_GetITStatus(TIM3, TIM_IT_Update) != RESET) {
        const uint32_t step = DemoTimerTicks % kPatternSteps;
        PBout(8) = (kPattern >> step) & 1u;
        DemoTimerTicks = DemoTimerTicks + 1;
    }
    TIM_ClearITPendingBit(TIM3, TIM_IT_Update);
}
