// ADC, from the ADC register descriptions of the reference manual.
#include "stm32f4xx_adc.h"

#include "reg_bits.h"
#include "stm32f4xx_rcc.h"

namespace {

// Configures the converters, fills their conversion sequence, starts conversions and reads results
// and status. ADC_Init sets how many ranks are converted and ADC_RegularChannelConfig sets which
// channel each rank holds, so the two must agree. Settings in CCR are common to the converters,
// while the rest act on the ADCx passed in. Initialisation leaves the converter's power state
// alone: ADC_Cmd turns it on before a start. The two limits here guard the shifts that place
// channel and rank.
constexpr uint8_t kLastChannel = 18;
constexpr uint8_t kMaxRank = 16;

}  // namespace

extern "C" {

void ADC_DeInit(void) {
    // Reset is asserted and then released; without the second call the block would stay in reset.
    // One bit covers the converters together, hence no ADCx parameter.
    RCC_APB2PeriphResetCmd(RCC_APB2Periph_ADC, ENABLE);
    RCC_APB2PeriphResetCmd(RCC_APB2Periph_ADC, DISABLE);
}

void ADC_Init(ADC_TypeDef* ADCx, ADC_InitTypeDef* ADC_InitStruct) {
    const ADC_InitTypeDef& init = *ADC_InitStruct;
    // Only these fields change, so interrupt enables in the same register survive a repeated
    // set-up.
    spl::replaceField(ADCx->CR1, ADC_CR1_RES | ADC_CR1_SCAN,
                      init.ADC_Resolution | (init.ADC_ScanConvMode != DISABLE ? ADC_CR1_SCAN : 0));
    spl::replaceField(ADCx->CR2, ADC_CR2_EXTEN | ADC_CR2_EXTSEL | ADC_CR2_ALIGN | ADC_CR2_CONT,
                      init.ADC_ExternalTrigConvEdge | init.ADC_ExternalTrigConv | init.ADC_DataAlign |
                          (init.ADC_ContinuousConvMode != DISABLE ? ADC_CR2_CONT : 0));
    // L = number of conversions - 1; zero conversions is not a setting, so it is taken as one.
    const uint32_t count = init.ADC_NbrOfConversion > 0 ? init.ADC_NbrOfConversion : 1;
    // Three conversions give L = 2. The field has four bits, so 17 would be cut to L = 0, a single
    // conversion.
    spl::replaceField(ADCx->SQR1, ADC_SQR1_L, spl::field(count - 1, ADC_SQR1_L_Pos, ADC_SQR1_L));
}

void ADC_StructInit(ADC_InitTypeDef* ADC_InitStruct) {
    ADC_InitStruct->ADC_Resolution = ADC_Resolution_12b;
    ADC_InitStruct->ADC_ScanConvMode = DISABLE;
    ADC_InitStruct->ADC_ContinuousConvMode = DISABLE;
    ADC_InitStruct->ADC_ExternalTrigConvEdge = ADC_ExternalTrigConvEdge_None;
    ADC_InitStruct->ADC_ExternalTrigConv = ADC_ExternalTrigConv_T1_CC1;
    ADC_InitStruct->ADC_DataAlign = ADC_DataAlign_Right;
    ADC_InitStruct->ADC_NbrOfConversion = 1;
}

void ADC_CommonInit(ADC_CommonInitTypeDef* ADC_CommonInitStruct) {
    const ADC_CommonInitTypeDef& init = *ADC_CommonInitStruct;
    // The temperature sensor and battery channel enables are outside the mask and keep their
    // state.
    spl::replaceField(
        ADC->CCR, ADC_CCR_MULTI | ADC_CCR_DELAY | ADC_CCR_DMA | ADC_CCR_DDS | ADC_CCR_ADCPRE,
        init.ADC_Mode | init.ADC_Prescaler | init.ADC_DMAAccessMode | init.ADC_TwoSamplingDelay);
}

void ADC_CommonStructInit(ADC_CommonInitTypeDef* ADC_CommonInitStruct) {
    ADC_CommonInitStruct->ADC_Mode = ADC_Mode_Independent;
    ADC_CommonInitStruct->ADC_Prescaler = ADC_Prescaler_Div2;
    ADC_CommonInitStruct->ADC_DMAAccessMode = ADC_DMAAccessMode_Disabled;
    ADC_CommonInitStruct->ADC_TwoSamplingDelay = ADC_TwoSamplingDelay_5Cycles;
}

void ADC_Cmd(ADC_TypeDef* ADCx, FunctionalState NewState) {
    // The analogue part needs a short stabilisation time after power-on before the first
    // conversion is started.
    spl::setBits(ADCx->CR2, ADC_CR2_ADON, NewState);
}

void ADC_TempSensorVrefintCmd(FunctionalState NewState) {
    spl::setBits(ADC->CCR, ADC_CCR_TSVREFE, NewState);
}

void ADC_VBATCmd(FunctionalState NewState) {
    spl::setBits(ADC->CCR, ADC_CCR_VBATE, NewState);
}

void ADC_RegularChannelConfig(ADC_TypeDef* ADCx, uint8_t ADC_Channel, uint8_t Rank, uint8_t ADC_SampleTime) {
    // An out-of-range channel or rank would shift into neighbouring fields: refuse it.
    if (ADC_Channel > kLastChannel || Rank == 0 || Rank > kMaxRank) return;

    // Sample time: three bits per channel, channels 10..18 in SMPR1, 0..9 in SMPR2.
    const uint32_t sample = ADC_SampleTime & 0x7u;
    if (ADC_Channel >= 10) {
        // Channel 12 uses bits 8:6 of SMPR1: 3 * (12 - 10) = 6. The sample time belongs to the
        // channel, so a channel placed at several ranks has the last time set.
        const unsigned pos = 3u * (ADC_Channel - 10u);
        spl::replaceField(ADCx->SMPR1, 0x7u << pos, sample << pos);
    } else {
        const unsigned pos = 3u * ADC_Channel;
        spl::replaceField(ADCx->SMPR2, 0x7u << pos, sample << pos);
    }

    // Sequence: five bits per rank, ranks 1..6 in SQR3, 7..12 in SQR2, 13..16 in SQR1.
    const unsigned slot = Rank - 1u;
    // Rank 8 is slot 7, so it goes to SQR2 at 5 * (7 % 6) = bit 5.
    reg32_t& sqr = slot < 6 ? ADCx->SQR3 : (slot < 12 ? ADCx->SQR2 : ADCx->SQR1);
    const unsigned pos = 5u * (slot % 6u);
    // The sequence length is untouched: a rank beyond the count given to ADC_Init is stored but
    // not converted.
    spl::replaceField(sqr, 0x1Fu << pos, static_cast<uint32_t>(ADC_Channel) << pos);
}

void ADC_SoftwareStartConv(ADC_TypeDef* ADCx) {
    ADCx->CR2 |= ADC_CR2_SWSTART;
}

FlagStatus ADC_GetSoftwareStartConvStatus(ADC_TypeDef* ADCx) {
    // Hardware clears this bit once the conversion begins, so RESET means the start was taken, not
    // that a result is ready.
    return spl::flag(ADCx->CR2, ADC_CR2_SWSTART);
}

void ADC_EOCOnEachRegularChannelCmd(ADC_TypeDef* ADCx, FunctionalState NewState) {
    // With this on, end of conversion is signalled after each channel instead of once per
    // sequence, which lets software read every result of a scan before the next overwrites it.
    spl::setBits(ADCx->CR2, ADC_CR2_EOCS, NewState);
}

void ADC_ContinuousModeCmd(ADC_TypeDef* ADCx, FunctionalState NewState) {
    spl::setBits(ADCx->CR2, ADC_CR2_CONT, NewState);
}

uint16_t ADC_GetConversionValue(ADC_TypeDef* ADCx) {
    // Reading DR also clears the end-of-conversion flag, so test the flag first.
    return static_cast<uint16_t>(ADCx->DR);
}

void ADC_ITConfig(ADC_TypeDef* ADCx, uint16_t ADC_IT, FunctionalState NewState) {
    // The low byte of an interrupt code is a bit number in CR1, while the high byte is a
    // ready-made SR mask: 0x0205 means CR1 bit 5 and SR mask 0x02.
    spl::setBits(ADCx->CR1, 1u << (ADC_IT & 0xFFu), NewState);
}

FlagStatus ADC_GetFlagStatus(ADC_TypeDef* ADCx, uint8_t ADC_FLAG) {
    // With several flags in the mask, one of them being set is enough for SET.
    return spl::flag(ADCx->SR, ADC_FLAG);
}

// Status flags clear on a written 0 and ignore a written 1.
void ADC_ClearFlag(ADC_TypeDef* ADCx, uint8_t ADC_FLAG) {
    // A plain store, not a read-modify-write, so a flag raised in the meantime is not lost.
    ADCx->SR = ~static_cast<uint32_t>(ADC_FLAG);
}

ITStatus ADC_GetITStatus(ADC_TypeDef* ADCx, uint16_t ADC_IT) {
    const bool enabled = (ADCx->CR1 & (1u << (ADC_IT & 0xFFu))) != 0;
    // SET needs both the enable and the status bit, so a handler sharing one vector skips sources
    // it did not enable; ADC_GetFlagStatus ignores the enable.
    return enabled && (ADCx->SR & (ADC_IT >> 8)) != 0 ? SET : RESET;
}

void ADC_ClearITPendingBit(ADC_TypeDef* ADCx, uint16_t ADC_IT) {
    // Only the status bit is cleared; the interrupt stays enabled.
    ADCx->SR = ~(static_cast<uint32_t>(ADC_IT) >> 8);
}

}  // extern "C"
