/*
 * Measures four ADC1 channels in turn without waiting for a conversion: each Get_ADC call fetches
 * the result of the conversion started by the call before and starts the next one. Init must run
 * first, as it leaves a battery conversion under way for the first eTaskADC to collect. eTaskADC
 * then files each sample, refreshes that channel's average and millivolts, and derives battery
 * level or temperature. Calls must be further apart than one conversion, since the
 * end-of-conversion flag is not polled.
 */
#include "ADC.h"

#include "Algol.h"
#include "AlgolNtc.h"
#include "UserGlobals.h"
#include "stm32f4xx.h"
#include "stm32f4xx_adc.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"

/* The battery divider: battery millivolts = pin millivolts * 1274 / 1000. */
#define BATTERY_DIVIDER_X1000 1274
/* The NTC reads this much above the air around the unit. */
#define NTC_SELF_HEATING_OFFSET 7

ADCCls Adc;

// The position here is the tag in Get_ADC's result, so ADC_INDEX_BATTERY and ADC_INDEX_NTC must
// follow any reordering. The first three are pins PC0 to PC2; channel 18 is internal.
const uint8_t ConvertAdcChannel[TOTAL_CHANNEL] = {ADC_Channel_10, ADC_Channel_11, ADC_Channel_12,
                                                  ADC_Channel_18};

ADCCls::ADCCls() {}

void ADCCls::Init(void) {
    GPIO_InitTypeDef GPIO_InitStructure;
    ADC_CommonInitTypeDef ADC_CommonInitStructure;
    ADC_InitTypeDef ADC_InitStructure;

    RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOC, ENABLE);
    RCC_APB2PeriphClockCmd(RCC_APB2Periph_ADC1, ENABLE);

    GPIO_InitStructure.GPIO_Pin = GPIO_Pin_0 | GPIO_Pin_1 | GPIO_Pin_2;
    GPIO_InitStructure.GPIO_Mode = GPIO_Mode_AN;
    GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
    GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
    GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_NOPULL;
    GPIO_Init(GPIOC, &GPIO_InitStructure);

    RCC_APB2PeriphResetCmd(RCC_APB2Periph_ADC1, ENABLE);
    RCC_APB2PeriphResetCmd(RCC_APB2Periph_ADC1, DISABLE);

    ADC_CommonInitStructure.ADC_Mode = ADC_Mode_Independent;
    ADC_CommonInitStructure.ADC_Prescaler = ADC_Prescaler_Div4;
    ADC_CommonInitStructure.ADC_DMAAccessMode = ADC_DMAAccessMode_Disabled;
    ADC_CommonInitStructure.ADC_TwoSamplingDelay = ADC_TwoSamplingDelay_5Cycles;
    ADC_CommonInit(&ADC_CommonInitStructure);

    ADC_InitStructure.ADC_Resolution = ADC_Resolution_12b;
    ADC_InitStructure.ADC_ScanConvMode = DISABLE;
    ADC_InitStructure.ADC_ContinuousConvMode = DISABLE;
    // With no trigger edge the T1_CC1 selection below has no effect; software starts each
    // conversion.
    ADC_InitStructure.ADC_ExternalTrigConvEdge = ADC_ExternalTrigConvEdge_None;
    ADC_InitStructure.ADC_ExternalTrigConv = ADC_ExternalTrigConv_T1_CC1;
    ADC_InitStructure.ADC_DataAlign = ADC_DataAlign_Right;
    ADC_InitStructure.ADC_NbrOfConversion = 1;
    ADC_Init(ADC1, &ADC_InitStructure);
    ADC1->CR2 &= ~(ADC_CR2_DMA | ADC_CR2_ALIGN);

    ADC_TempSensorVrefintCmd(ENABLE);
    ADC_Cmd(ADC1, ENABLE);

    my_delay_ms(1);
    // The value read here predates any conversion and is discarded; the call only gets the ADC
    // going.
    Get_ADC(0);
    my_delay_ms(1);
    Get_ADC(0); /* starts the first battery conversion */

    // Entry 0 is already converting, so the first step must ask for entry 1 to have its result
    // tagged 0.
    ucChannel = 1;
    AdcR.Counter = 0;
}

uint16_t ADCCls::Get_ADC(uint8_t ch) {
    uint16_t value = ADC_GetConversionValue(ADC1);
    ADC_ClearFlag(ADC1, ADC_FLAG_EOC);
    // The result belongs to the entry before ch, wrapping from 0 to 3. For ch 2 and a reading of
    // 0x800 the return value is 0x1800.
    uint16_t tag = (ch == 0) ? MAX_CHANNEL : (uint16_t)(ch - 1);
    if (ConvertAdcChannel[ch] == ADC_Channel_18) ADC_TempSensorVrefintCmd(ENABLE);
    ADC_RegularChannelConfig(ADC1, ConvertAdcChannel[ch], 1, ADC_SampleTime_480Cycles);
    ADC_SoftwareStartConv(ADC1);
    return (uint16_t)(tag * 4096 + (value & 0xFFF));
}

void ADCCls::eTaskADC(void) {
    TickCnt = TickCnt + 1;

    uint16_t r = Get_ADC(ucChannel);
    uint16_t i = r / 4096;
    uint16_t v = r & 0xFFF;
    uint16_t n = AdcR.Counter;
    if (i < TOTAL_CHANNEL && n < SAMPLE_TIMES) {
        AdcR.Buffer[i * SAMPLE_TIMES + n] = v;
        uint32_t sum = 0;
        for (int k = 0; k < SAMPLE_TIMES; k++) sum += AdcR.Buffer[i * SAMPLE_TIMES + k];
        AdcR.Avg[i] = (uint16_t)(sum / SAMPLE_TIMES);
        // 0.8057 is 3300 / 4096 rounded: an average of 4095 gives 3299 mV. The product needs 32
        // bits.
        AdcR.Vol[i] = (uint16_t)((uint32_t)AdcR.Avg[i] * 8057 / 10000);

        if (i == ADC_INDEX_BATTERY) {
            // 3000 mV at the pin is 3822 mV at the battery, hence level 3.
            uint32_t u = (uint32_t)AdcR.Vol[ADC_INDEX_BATTERY] * BATTERY_DIVIDER_X1000 / 1000;
            if (u >= 4000)
                BatteryVol = 4;
            else if (u >= 3800)
                BatteryVol = 3;
            else if (u >= 3600)
                BatteryVol = 2;
            else if (u >= 3400)
                BatteryVol = 1;
            else
                BatteryVol = 0;
        } else if (i == ADC_INDEX_NTC) {
            AmbientTemperature =
                (int16_t)(CalTemperatrueNTC(AdcR.Avg[ADC_INDEX_NTC]) - NTC_SELF_HEATING_OFFSET);
        }
    }

    ucChannel = ucChannel + 1;
    if (ucChannel >= TOTAL_CHANNEL) {
        ucChannel = MIN_CHANNEL;
        // The slot advances once entry 3 has been started, so entry 3's sample lands one slot
        // ahead of the others; each entry still goes round all five slots.
        AdcR.Counter = AdcR.Counter + 1;
        if (AdcR.Counter >= SAMPLE_TIMES) AdcR.Counter = 0;
    }
}

// pAdc needs room for four values, pin millivolts in table order.
void ADCCls::GetAllResult(uint16_t* pAdc) {
    for (int i = 0; i < TOTAL_CHANNEL; i++) pAdc[i] = AdcR.Vol[i];
}
