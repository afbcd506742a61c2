/* Temperature of the 10 kOhm NTC thermistor (B 3950) against 10 kOhm to the ADC reference. */
#pragma once
#include <stdint.h>

/* AdcVal: 12-bit reading of the divider; degrees Celsius, rounded. */
int16_t CalTemperatrueNTC(uint16_t AdcVal);
