/* The two indicator LEDs, both active low: the key back-light (PB12) and the SOS lamp (PC7 and PC8 together),
 * which also serves as torch and test lamp. Switching on drives the lines low as push-pull outputs; switching
 * off drives them high and then releases them as inputs, so an unlit LED draws no current. Every function
 * configures its lines again, so any order and any number of calls is safe. */
#pragma once

void LED_Init(void);
void LedTurnOnKeyBackLight(void);
void LedTurnOffKeyBackLight(void);
void LedTurnOnSOS(void);
void LedTurnOffSOS(void);
