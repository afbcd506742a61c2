#include "AlgolNtc.h"

#include <math.h>

#define NTC_R25 10000.0f      /* ohms at 25 C */
#define NTC_R_SERIES 10000.0f /* ohms to the reference */
#define NTC_B 3950.0
#define NTC_T25 298.15f /* kelvin */
#define ADC_FULL_SCALE 4096

int16_t CalTemperatrueNTC(uint16_t AdcVal) {
    /* A 12-bit reading is below full scale; anything else would divide by zero or take the log of a negative.
     */
    if (AdcVal >= ADC_FULL_SCALE) AdcVal = ADC_FULL_SCALE - 1;
    /* B-parameter equation: 1/T = 1/T25 + ln(R/R25)/B. */
    float r = NTC_R_SERIES * (float)AdcVal / (float)(ADC_FULL_SCALE - (int)AdcVal);
    double x = log((double)(r / NTC_R25));
    double t = 1.0 / ((double)(1.0f / NTC_T25) + x / NTC_B);
    return (int16_t)(t - 273.15 + 0.5);
}
