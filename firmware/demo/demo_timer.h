// The pin pattern on PB8: TIM3's update interrupt every 100 ms steps through three short blinks and a pause.
#pragma once
#include <stdint.h>

// Update interrupts so far.
extern volatile uint32_t DemoTimerTicks;

// PB8 as output, TIM3 at 10 kHz counting to 1000 from the current APB1 timer clock, its interrupt at
// pre-emption priority 6.
void DemoTimerInit(void);
