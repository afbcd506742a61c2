/* The key beeper: a buzzer on PC9 driven by channel 4 of TIM3 in PWM mode. The timer runs all the time once
 * initialised; the tone is switched with the channel's output enable. The UART task steps the beeper every
 * 100 ms, so a key beep lasts one step. */
#pragma once
#include <stdint.h>

#define SYSTEM_FREQUENCY 100000000UL
#define TIM_CNT_PRESCALER 100UL

typedef enum {
    eBEEP_MUTE = 0,     /* tone off at the next step */
    eBEEP_KEYBOARD = 1, /* key beep requested */
    eBEEP_SOS = 2,      /* the step leaves the tone as it is */
} BEEP_STATUS_TYPE;

class BeepCls {
  public:
    BeepCls();
    void Init(uint32_t Frequency);
    void TIM3_PWM_InitBeep(uint32_t arr, uint32_t psc);
    void SetKeyboardBeep(void);
    void SetSosBeep(void);
    /* Every 100 ms from the UART task. */
    void eTaskBeep(void);

    volatile uint8_t BeepStatus;
};

extern BeepCls Beep;
