// Clock set-up of the demonstration firmware: 100 MHz from the internal oscillator through the PLL.
#pragma once
#include <stdint.h>

// Result of DemoClockInit.
enum {
    eDEMO_CLOCK_PLL = 0,      // SYSCLK 100 MHz from the PLL, APB1 25 MHz, APB2 50 MHz
    eDEMO_CLOCK_HSI_ONLY = 1  // an oscillator or switch flag never answered: left on the 16 MHz HSI
};

// Sets the clock tree and SystemCoreClock. Every wait on a clock flag is bounded, so the firmware also starts
// on an emulator whose clock controller does not answer (QEMU's netduinoplus2 machine).
uint8_t DemoClockInit(void);
