/* Analog-to-digital converter: common set-up, regular channel conversions, flags and interrupts. */
#pragma once
#include "stm32f4xx.h"

/* Describes ADC set-up as values already placed at their register positions, so fields can be
   combined by OR without shifting. One structure configures a single converter and its regular
   sequence, while the common structure holds the clock and multi-converter settings. A typical
   path is common set-up, converter set-up, one channel call per rank, power on, then a start by
   software or trigger. The result is read once end of conversion is flagged, either by polling or
   from an interrupt. */
typedef struct {
    uint32_t ADC_Resolution;
    /* Without scan mode only the first rank is converted, so a longer sequence needs this enabled. */
    FunctionalState ADC_ScanConvMode;
    FunctionalState ADC_ContinuousConvMode;
    /* With no edge selected the trigger source has no effect, and conversions start by software. */
    uint32_t ADC_ExternalTrigConvEdge;
    uint32_t ADC_ExternalTrigConv;
    uint32_t ADC_DataAlign;
    uint8_t ADC_NbrOfConversion; /* 1..16 regular conversions */
} ADC_InitTypeDef;

/* These settings live in the register common to the converters, so a change here is not local to
   one ADCx. */
typedef struct {
    uint32_t ADC_Mode;
    uint32_t ADC_Prescaler;
    uint32_t ADC_DMAAccessMode;
    uint32_t ADC_TwoSamplingDelay;
} ADC_CommonInitTypeDef;

#define ADC_Mode_Independent ((uint32_t)0x00000000)

/* ADCCLK = PCLK2 / n */
#define ADC_Prescaler_Div2 ((uint32_t)0x00000000)
/* The divider is 2 * (code + 1), with the code in bits 17:16: here code 1 gives 4, so a PCLK2 of
   100 MHz yields 25 MHz. */
#define ADC_Prescaler_Div4 ((uint32_t)0x00010000)
#define ADC_Prescaler_Div6 ((uint32_t)0x00020000)
#define ADC_Prescaler_Div8 ((uint32_t)0x00030000)

#define ADC_DMAAccessMode_Disabled ((uint32_t)0x00000000)
#define ADC_DMAAccessMode_1 ((uint32_t)0x00004000)
#define ADC_DMAAccessMode_2 ((uint32_t)0x00008000)
#define ADC_DMAAccessMode_3 ((uint32_t)0x0000C000)

#define ADC_TwoSamplingDelay_5Cycles ((uint32_t)0x00000000)
/* The delay is the code in bits 11:8 plus 5 cycles, so 0x100 gives 6 and 0xF00 gives 20. */
#define ADC_TwoSamplingDelay_6Cycles ((uint32_t)0x00000100)
#define ADC_TwoSamplingDelay_7Cycles ((uint32_t)0x00000200)
#define ADC_TwoSamplingDelay_8Cycles ((uint32_t)0x00000300)
#define ADC_TwoSamplingDelay_9Cycles ((uint32_t)0x00000400)
#define ADC_TwoSamplingDelay_10Cycles ((uint32_t)0x00000500)
#define ADC_TwoSamplingDelay_11Cycles ((uint32_t)0x00000600)
#define ADC_TwoSamplingDelay_12Cycles ((uint32_t)0x00000700)
#define ADC_TwoSamplingDelay_13Cycles ((uint32_t)0x00000800)
#define ADC_TwoSamplingDelay_14Cycles ((uint32_t)0x00000900)
#define ADC_TwoSamplingDelay_15Cycles ((uint32_t)0x00000A00)
#define ADC_TwoSamplingDelay_16Cycles ((uint32_t)0x00000B00)
#define ADC_TwoSamplingDelay_17Cycles ((uint32_t)0x00000C00)
#define ADC_TwoSamplingDelay_18Cycles ((uint32_t)0x00000D00)
#define ADC_TwoSamplingDelay_19Cycles ((uint32_t)0x00000E00)
#define ADC_TwoSamplingDelay_20Cycles ((uint32_t)0x00000F00)

#define ADC_Resolution_12b ((uint32_t)0x00000000)
/* Each step of the code in bits 25:24 drops two bits of result: code 1 gives 12 - 2 = 10 bits. */
#define ADC_Resolution_10b ((uint32_t)0x01000000)
#define ADC_Resolution_8b ((uint32_t)0x02000000)
#define ADC_Resolution_6b ((uint32_t)0x03000000)

#define ADC_ExternalTrigConvEdge_None ((uint32_t)0x00000000)
#define ADC_ExternalTrigConvEdge_Rising ((uint32_t)0x10000000)
#define ADC_ExternalTrigConvEdge_Falling ((uint32_t)0x20000000)
/* Both edge bits together, equal to Rising | Falling. */
#define ADC_ExternalTrigConvEdge_RisingFalling ((uint32_t)0x30000000)

/* This source is code 0, the same as a cleared field, so the edge setting is what tells a used
   trigger from an unused one. */
#define ADC_ExternalTrigConv_T1_CC1 ((uint32_t)0x00000000)
#define ADC_ExternalTrigConv_T1_CC2 ((uint32_t)0x01000000)
#define ADC_ExternalTrigConv_T1_CC3 ((uint32_t)0x02000000)
#define ADC_ExternalTrigConv_T2_CC2 ((uint32_t)0x03000000)
#define ADC_ExternalTrigConv_T2_CC3 ((uint32_t)0x04000000)
#define ADC_ExternalTrigConv_T2_CC4 ((uint32_t)0x05000000)
#define ADC_ExternalTrigConv_T2_TRGO ((uint32_t)0x06000000)
#define ADC_ExternalTrigConv_T3_CC1 ((uint32_t)0x07000000)
#define ADC_ExternalTrigConv_T3_TRGO ((uint32_t)0x08000000)
#define ADC_ExternalTrigConv_T4_CC4 ((uint32_t)0x09000000)
#define ADC_ExternalTrigConv_T5_CC1 ((uint32_t)0x0A000000)
#define ADC_ExternalTrigConv_T5_CC2 ((uint32_t)0x0B000000)
#define ADC_ExternalTrigConv_T5_CC3 ((uint32_t)0x0C000000)
#define ADC_ExternalTrigConv_Ext_IT11 ((uint32_t)0x0F000000)

#define ADC_DataAlign_Right ((uint32_t)0x00000000)
/* Left alignment moves a 12-bit regular result into bits 15:4, so full scale reads 0xFFF0 instead
   of 0x0FFF. */
#define ADC_DataAlign_Left ((uint32_t)0x00000800)

/* Channels are plain numbers, not masks, and cannot be combined by OR. */
#define ADC_Channel_0 ((uint8_t)0x00)
#define ADC_Channel_1 ((uint8_t)0x01)
#define ADC_Channel_2 ((uint8_t)0x02)
#define ADC_Channel_3 ((uint8_t)0x03)
#define ADC_Channel_4 ((uint8_t)0x04)
#define ADC_Channel_5 ((uint8_t)0x05)
#define ADC_Channel_6 ((uint8_t)0x06)
#define ADC_Channel_7 ((uint8_t)0x07)
#define ADC_Channel_8 ((uint8_t)0x08)
#define ADC_Channel_9 ((uint8_t)0x09)
#define ADC_Channel_10 ((uint8_t)0x0A)
#define ADC_Channel_11 ((uint8_t)0x0B)
#define ADC_Channel_12 ((uint8_t)0x0C)
#define ADC_Channel_13 ((uint8_t)0x0D)
#define ADC_Channel_14 ((uint8_t)0x0E)
#define ADC_Channel_15 ((uint8_t)0x0F)
#define ADC_Channel_16 ((uint8_t)0x10)
#define ADC_Channel_17 ((uint8_t)0x11)
#define ADC_Channel_18 ((uint8_t)0x12)
#define ADC_Channel_TempSensor ADC_Channel_18 /* shared with VBAT on this device */
#define ADC_Channel_Vrefint ADC_Channel_17
/* Because the number is shared, the temperature sensor and VBAT inputs must not be enabled
   together when the temperature is wanted. */
#define ADC_Channel_Vbat ADC_Channel_18

/* The values are three-bit codes, not cycle counts. A 12-bit conversion adds 12 cycles to the
   sampling time, so the 84-cycle setting takes 96 ADC clocks. */
#define ADC_SampleTime_3Cycles ((uint8_t)0x00)
#define ADC_SampleTime_15Cycles ((uint8_t)0x01)
#define ADC_SampleTime_28Cycles ((uint8_t)0x02)
#define ADC_SampleTime_56Cycles ((uint8_t)0x03)
#define ADC_SampleTime_84Cycles ((uint8_t)0x04)
#define ADC_SampleTime_112Cycles ((uint8_t)0x05)
#define ADC_SampleTime_144Cycles ((uint8_t)0x06)
#define ADC_SampleTime_480Cycles ((uint8_t)0x07)

/* Interrupts: bits 7:0 the enable bit in CR1, bits 15:8 the status mask in SR */
#define ADC_IT_EOC ((uint16_t)0x0205)
#define ADC_IT_AWD ((uint16_t)0x0106)
#define ADC_IT_JEOC ((uint16_t)0x0407)
/* The low byte 0x1A is bit 26, so the enable mask needs a 32-bit shift; the high byte 0x20 is the
   OVR status bit. */
#define ADC_IT_OVR ((uint16_t)0x201A)

/* Flags (SR bits) */
#define ADC_FLAG_AWD ((uint8_t)0x01)
/* Reading the data register also clears this flag in hardware. */
#define ADC_FLAG_EOC ((uint8_t)0x02)
#define ADC_FLAG_JEOC ((uint8_t)0x04)
#define ADC_FLAG_JSTRT ((uint8_t)0x08)
#define ADC_FLAG_STRT ((uint8_t)0x10)
#define ADC_FLAG_OVR ((uint8_t)0x20)

#ifdef __cplusplus
extern "C" {
#endif
/* There is no ADCx argument, in line with the single ADC reset bit in RCC. */
void ADC_DeInit(void);
void ADC_Init(ADC_TypeDef* ADCx, ADC_InitTypeDef* ADC_InitStruct);
void ADC_StructInit(ADC_InitTypeDef* ADC_InitStruct);
void ADC_CommonInit(ADC_CommonInitTypeDef* ADC_CommonInitStruct);
void ADC_CommonStructInit(ADC_CommonInitTypeDef* ADC_CommonInitStruct);
void ADC_Cmd(ADC_TypeDef* ADCx, FunctionalState NewState);
void ADC_TempSensorVrefintCmd(FunctionalState NewState);
void ADC_VBATCmd(FunctionalState NewState);
/* Rank counts from 1. Sampling time belongs to the channel, not the rank, so a channel used at two
   ranks has one time for both. */
void ADC_RegularChannelConfig(ADC_TypeDef* ADCx, uint8_t ADC_Channel, uint8_t Rank, uint8_t ADC_SampleTime);
void ADC_SoftwareStartConv(ADC_TypeDef* ADCx);
FlagStatus ADC_GetSoftwareStartConvStatus(ADC_TypeDef* ADCx);
/* Selects whether EOC is raised after each conversion or once at the end of the sequence, which
   decides how often software can collect a result. */
void ADC_EOCOnEachRegularChannelCmd(ADC_TypeDef* ADCx, FunctionalState NewState);
void ADC_ContinuousModeCmd(ADC_TypeDef* ADCx, FunctionalState NewState);
uint16_t ADC_GetConversionValue(ADC_TypeDef* ADCx);
/* Takes ADC_IT codes, not ADC_FLAG masks: EOC is 0x0205 here but 0x02 as a flag. */
void ADC_ITConfig(ADC_TypeDef* ADCx, uint16_t ADC_IT, FunctionalState NewState);
FlagStatus ADC_GetFlagStatus(ADC_TypeDef* ADCx, uint8_t ADC_FLAG);
void ADC_ClearFlag(ADC_TypeDef* ADCx, uint8_t ADC_FLAG);
ITStatus ADC_GetITStatus(ADC_TypeDef* ADCx, uint16_t ADC_IT);
void ADC_ClearITPendingBit(ADC_TypeDef* ADCx, uint16_t ADC_IT);
#ifdef __cplusplus
}
#endif
