/* Battery voltage and NTC temperature with the on-chip 12-bit ADC. One conversion per step, cycling through
 * four channels; each channel keeps its last five samples, whose average gives millivolts at the pin. The
 * battery channel yields the level 0 to 4 (BatteryVol), the NTC channel AmbientTemperature in Celsius. */
#pragma once
#include <stdint.h>

#define MIN_CHANNEL 0
#define MAX_CHANNEL 3
#define TOTAL_CHANNEL 4
#define SAMPLE_TIMES 5
#define LEN_ADC_BUFFER (TOTAL_CHANNEL * SAMPLE_TIMES * 2)

/* Table index of the battery and NTC channels. */
#define ADC_INDEX_BATTERY 0
#define ADC_INDEX_NTC 2

typedef struct {
    uint16_t Buffer[TOTAL_CHANNEL * SAMPLE_TIMES]; /* channel i, slot n at i * SAMPLE_TIMES + n */
    uint16_t Avg[TOTAL_CHANNEL];
    uint16_t Vol[TOTAL_CHANNEL]; /* millivolts at the pin for a 3.3 V reference */
    uint16_t Counter;            /* slot written in this pass */
} ADC_STR;

class ADCCls {
  public:
    ADCCls();
    void Init(void);
    /* Collects the conversion started by the previous call (tagged with its table index in bits 15:12) and
     * starts the one of table entry ch. */
    uint16_t Get_ADC(uint8_t ch);
    /* One measurement step, about every 100 ms from the LED task. */
    void eTaskADC(void);
    void GetAllResult(uint16_t* pAdc);

    volatile ADC_STR AdcR;
    volatile uint32_t TickCnt;
    volatile uint8_t ucChannel;
};

extern ADCCls Adc;
extern const uint8_t ConvertAdcChannel[TOTAL_CHANNEL];
