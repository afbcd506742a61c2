// Timers, from the TIM register descriptions of the reference manual (general-purpose and advanced timers).
#include "stm32f4xx_tim.h"

#include "reg_bits.h"
#include "stm32f4xx_rcc.h"

namespace {

// TIM1 alone has the repetition counter, complementary outputs and idle-state bits that the
// callers guard with this test.
bool isAdvanced(const TIM_TypeDef* t) {
    return t == TIM1;
}

// Timers with a direction / centre-aligned mode (TIM9..TIM11 count up only).
bool hasCounterMode(const TIM_TypeDef* t) {
    return t == TIM1 || t == TIM2 || t == TIM3 || t == TIM4 || t == TIM5;
}

// Maps a zero-based channel to its register; 3 and anything above it give CCR4.
reg32_t& compareRegister(TIM_TypeDef* t, unsigned ch) {
    switch (ch) {
        case 0:
            return t->CCR1;
        case 1:
            return t->CCR2;
        case 2:
            return t->CCR3;
        default:
            return t->CCR4;
    }
}

// Channel `ch` (0..3): its half of CCMR1/CCMR2, its nibble of CCER, its two OISx bits of CR2.
void ocInit(TIM_TypeDef* t, unsigned ch, const TIM_OCInitTypeDef& oc) {
    // Two channels share each mode register, one per byte. Channel index 3 uses CCMR2 with a shift
    // of 8, and its CCER nibble starts at bit 12.
    reg32_t& ccmr = ch < 2 ? t->CCMR1 : t->CCMR2;
    const unsigned modeShift = (ch & 1u) * 8;
    const unsigned ccerShift = ch * 4;

    t->CCER &= ~(TIM_CCER_CC1E << ccerShift);  // channel off while it is reconfigured
    // These copies are edited and written back at the end, so the timer does not run on half-made
    // settings. CCER is read after the channel went off, which keeps the other channels' bits.
    uint32_t ccer = t->CCER;
    uint32_t cr2 = t->CR2;
    uint32_t mode = ccmr;

    // Output compare mode; CCxS = 00 makes the channel an output.
    mode &= ~((TIM_CCMR1_OC1M | TIM_CCMR1_CC1S) << modeShift);
    mode |= static_cast<uint32_t>(oc.TIM_OCMode) << modeShift;

    ccer &= ~((TIM_CCER_CC1P | TIM_CCER_CC1E) << ccerShift);
    // Polarity and enable are given in channel 1's positions; the shift moves them to this
    // channel's nibble.
    ccer |= static_cast<uint32_t>(oc.TIM_OCPolarity | oc.TIM_OutputState) << ccerShift;

    if (isAdvanced(t)) {
        if (ch < 3) {  // channel 4 has no complementary output
            ccer &= ~((TIM_CCER_CC1NP | TIM_CCER_CC1NE) << ccerShift);
            ccer |= static_cast<uint32_t>(oc.TIM_OCNPolarity | oc.TIM_OutputNState) << ccerShift;
        }
        // Each channel takes two bits from bit 8 up: index 2 gives 0x300 << 4 = 0x3000, and index
        // 3 gives 0x100 << 6 = 0x4000, its single OIS4 bit.
        const uint32_t idleMask = ch < 3 ? 0x300u : 0x100u;  // OISx, OISxN
        cr2 &= ~(idleMask << (ch * 2));
        cr2 |= (static_cast<uint32_t>(oc.TIM_OCIdleState | oc.TIM_OCNIdleState) & idleMask) << (ch * 2);
    }

    // CCER goes last: the output may be enabled by it, and by then the idle level, mode and
    // compare value are already in place.
    t->CR2 = cr2;
    ccmr = mode;
    compareRegister(t, ch) = oc.TIM_Pulse;
    t->CCER = ccer;
}

// The preload value is coded for channel 1 (bit 3); index 1 moves it to bit 11. With preload on, a
// new compare value takes effect at the next update event instead of in mid-period.
void ocPreload(TIM_TypeDef* t, unsigned ch, uint16_t preload) {
    reg32_t& ccmr = ch < 2 ? t->CCMR1 : t->CCMR2;
    const unsigned shift = (ch & 1u) * 8;
    spl::replaceField(ccmr, TIM_CCMR1_OC1PE << shift, static_cast<uint32_t>(preload) << shift);
}

// Returns the timer's reset bit and, through `apb2`, the bus whose reset register holds it. The
// bits of the two buses overlap, so both results belong together; 0 means the timer is not known.
uint32_t resetBit(const TIM_TypeDef* t, bool* apb2) {
    *apb2 = true;
    if (t == TIM1) return RCC_APB2Periph_TIM1;
    if (t == TIM9) return RCC_APB2Periph_TIM9;
    if (t == TIM10) return RCC_APB2Periph_TIM10;
    if (t == TIM11) return RCC_APB2Periph_TIM11;
    *apb2 = false;
    if (t == TIM2) return RCC_APB1Periph_TIM2;
    if (t == TIM3) return RCC_APB1Periph_TIM3;
    if (t == TIM4) return RCC_APB1Periph_TIM4;
    if (t == TIM5) return RCC_APB1Periph_TIM5;
    return 0;
}

}  // namespace

extern "C" {

void TIM_DeInit(TIM_TypeDef* TIMx) {
    bool apb2 = false;
    const uint32_t bit = resetBit(TIMx, &apb2);
    if (bit == 0) return;
    // Both reset functions share one signature, so the choice of bus is made once and the same
    // pair of calls serves either.
    auto cmd = apb2 ? RCC_APB2PeriphResetCmd : RCC_APB1PeriphResetCmd;
    cmd(bit, ENABLE);
    cmd(bit, DISABLE);
}

// Sets count mode, clock division, period and prescaler, and leaves the enable and preload bits of
// CR1 as they were. The counter restarts through the update event at the end.
void TIM_TimeBaseInit(TIM_TypeDef* TIMx, TIM_TimeBaseInitTypeDef* TIM_TimeBaseInitStruct) {
    const TIM_TimeBaseInitTypeDef& tb = *TIM_TimeBaseInitStruct;
    uint32_t cr1 = TIMx->CR1;
    if (hasCounterMode(TIMx)) {
        cr1 &= ~(TIM_CR1_DIR | TIM_CR1_CMS);
        cr1 |= tb.TIM_CounterMode & (TIM_CR1_DIR | TIM_CR1_CMS);
    }
    cr1 &= ~TIM_CR1_CKD;
    cr1 |= tb.TIM_ClockDivision & TIM_CR1_CKD;
    TIMx->CR1 = cr1;
    TIMx->ARR = tb.TIM_Period;
    TIMx->PSC = tb.TIM_Prescaler;
    // Written before the update event below, which also loads the repetition counter.
    if (isAdvanced(TIMx)) TIMx->RCR = tb.TIM_RepetitionCounter;
    // An update event loads the prescaler (buffered by hardware) at once; it also sets the update flag.
    TIMx->EGR = TIM_PSCReloadMode_Immediate;
}

void TIM_TimeBaseStructInit(TIM_TimeBaseInitTypeDef* TIM_TimeBaseInitStruct) {
    // The longest period. TIM2 and TIM5 count in 32 bits; the 16-bit timers keep the low half,
    // 0xFFFF.
    TIM_TimeBaseInitStruct->TIM_Period = 0xFFFFFFFF;
    // The hardware divides by PSC + 1, so 0 means undivided.
    TIM_TimeBaseInitStruct->TIM_Prescaler = 0;
    TIM_TimeBaseInitStruct->TIM_ClockDivision = TIM_CKD_DIV1;
    TIM_TimeBaseInitStruct->TIM_CounterMode = TIM_CounterMode_Up;
    TIM_TimeBaseInitStruct->TIM_RepetitionCounter = 0;
}

// The reload mode is written straight to EGR: with the UG bit set the new prescaler loads at once
// and the counter restarts, with 0 it waits for the next update event.
void TIM_PrescalerConfig(TIM_TypeDef* TIMx, uint16_t Prescaler, uint16_t TIM_PSCReloadMode) {
    TIMx->PSC = Prescaler;
    TIMx->EGR = TIM_PSCReloadMode;
}

// Stop the counter before going from edge-aligned to centre-aligned counting; the hardware does
// not allow that change while it runs.
void TIM_CounterModeConfig(TIM_TypeDef* TIMx, uint16_t TIM_CounterMode) {
    spl::replaceField(TIMx->CR1, TIM_CR1_DIR | TIM_CR1_CMS, TIM_CounterMode);
}

void TIM_SetCounter(TIM_TypeDef* TIMx, uint32_t Counter) {
    TIMx->CNT = Counter;
}

// Without ARR preload the new limit acts at once. If the counter has already passed it, an
// up-counting timer runs on to its full range before it wraps.
void TIM_SetAutoreload(TIM_TypeDef* TIMx, uint32_t Autoreload) {
    TIMx->ARR = Autoreload;
}

uint32_t TIM_GetCounter(TIM_TypeDef* TIMx) {
    return TIMx->CNT;
}

uint16_t TIM_GetPrescaler(TIM_TypeDef* TIMx) {
    return static_cast<uint16_t>(TIMx->PSC);
}

// The sense is inverted: ENABLE sets UDIS and so stops update events.
void TIM_UpdateDisableConfig(TIM_TypeDef* TIMx, FunctionalState NewState) {
    spl::setBits(TIMx->CR1, TIM_CR1_UDIS, NewState);
}

void TIM_UpdateRequestConfig(TIM_TypeDef* TIMx, uint16_t TIM_UpdateSource) {
    // With URS set, only counter overflow or underflow raises the update flag, so a
    // software-generated update does not cause an interrupt.
    spl::setBits(TIMx->CR1, TIM_CR1_URS, TIM_UpdateSource != TIM_UpdateSource_Global ? ENABLE : DISABLE);
}

void TIM_ARRPreloadConfig(TIM_TypeDef* TIMx, FunctionalState NewState) {
    spl::setBits(TIMx->CR1, TIM_CR1_ARPE, NewState);
}

// In one-pulse mode the counter clears its own enable bit at the next update event.
void TIM_SelectOnePulseMode(TIM_TypeDef* TIMx, uint16_t TIM_OPMode) {
    spl::replaceField(TIMx->CR1, TIM_CR1_OPM, TIM_OPMode);
}

void TIM_SetClockDivision(TIM_TypeDef* TIMx, uint16_t TIM_CKD) {
    spl::replaceField(TIMx->CR1, TIM_CR1_CKD, TIM_CKD);
}

void TIM_Cmd(TIM_TypeDef* TIMx, FunctionalState NewState) {
    spl::setBits(TIMx->CR1, TIM_CR1_CEN, NewState);
}

// The public names count channels from 1, the helpers from 0.
void TIM_OC1Init(TIM_TypeDef* TIMx, TIM_OCInitTypeDef* TIM_OCInitStruct) {
    ocInit(TIMx, 0, *TIM_OCInitStruct);
}
void TIM_OC2Init(TIM_TypeDef* TIMx, TIM_OCInitTypeDef* TIM_OCInitStruct) {
    ocInit(TIMx, 1, *TIM_OCInitStruct);
}
void TIM_OC3Init(TIM_TypeDef* TIMx, TIM_OCInitTypeDef* TIM_OCInitStruct) {
    ocInit(TIMx, 2, *TIM_OCInitStruct);
}
void TIM_OC4Init(TIM_TypeDef* TIMx, TIM_OCInitTypeDef* TIM_OCInitStruct) {
    ocInit(TIMx, 3, *TIM_OCInitStruct);
}

// The defaults leave both outputs disabled. Fill the structure with this first, so that fields the
// caller does not set hold defined values.
void TIM_OCStructInit(TIM_OCInitTypeDef* TIM_OCInitStruct) {
    TIM_OCInitStruct->TIM_OCMode = TIM_OCMode_Timing;
    TIM_OCInitStruct->TIM_OutputState = TIM_OutputState_Disable;
    TIM_OCInitStruct->TIM_OutputNState = TIM_OutputNState_Disable;
    TIM_OCInitStruct->TIM_Pulse = 0;
    TIM_OCInitStruct->TIM_OCPolarity = TIM_OCPolarity_High;
    TIM_OCInitStruct->TIM_OCNPolarity = TIM_OCNPolarity_High;
    TIM_OCInitStruct->TIM_OCIdleState = TIM_OCIdleState_Reset;
    TIM_OCInitStruct->TIM_OCNIdleState = TIM_OCNIdleState_Reset;
}

void TIM_SetCompare1(TIM_TypeDef* TIMx, uint32_t Compare1) {
    TIMx->CCR1 = Compare1;
}
void TIM_SetCompare2(TIM_TypeDef* TIMx, uint32_t Compare2) {
    TIMx->CCR2 = Compare2;
}
void TIM_SetCompare3(TIM_TypeDef* TIMx, uint32_t Compare3) {
    TIMx->CCR3 = Compare3;
}
void TIM_SetCompare4(TIM_TypeDef* TIMx, uint32_t Compare4) {
    TIMx->CCR4 = Compare4;
}

void TIM_OC1PreloadConfig(TIM_TypeDef* TIMx, uint16_t TIM_OCPreload) {
    ocPreload(TIMx, 0, TIM_OCPreload);
}
void TIM_OC2PreloadConfig(TIM_TypeDef* TIMx, uint16_t TIM_OCPreload) {
    ocPreload(TIMx, 1, TIM_OCPreload);
}
void TIM_OC3PreloadConfig(TIM_TypeDef* TIMx, uint16_t TIM_OCPreload) {
    ocPreload(TIMx, 2, TIM_OCPreload);
}
void TIM_OC4PreloadConfig(TIM_TypeDef* TIMx, uint16_t TIM_OCPreload) {
    ocPreload(TIMx, 3, TIM_OCPreload);
}

void TIM_CtrlPWMOutputs(TIM_TypeDef* TIMx, FunctionalState NewState) {
    // TIM1 drives its output pins only while MOE is set, whatever the channel enables in CCER say.
    spl::setBits(TIMx->BDTR, TIM_BDTR_MOE, NewState);
}

void TIM_ITConfig(TIM_TypeDef* TIMx, uint16_t TIM_IT, FunctionalState NewState) {
    spl::setBits(TIMx->DIER, TIM_IT, NewState);
}

void TIM_GenerateEvent(TIM_TypeDef* TIMx, uint16_t TIM_EventSource) {
    TIMx->EGR = TIM_EventSource;
}

FlagStatus TIM_GetFlagStatus(TIM_TypeDef* TIMx, uint16_t TIM_FLAG) {
    return spl::flag(TIMx->SR, TIM_FLAG);
}

// SR flags are cleared by writing 0 and unaffected by writing 1, so no read-modify-write is needed (or
// wanted: it could clear a flag set between the read and the write).
void TIM_ClearFlag(TIM_TypeDef* TIMx, uint16_t TIM_FLAG) {
    TIMx->SR = static_cast<uint16_t>(~TIM_FLAG);
}

ITStatus TIM_GetITStatus(TIM_TypeDef* TIMx, uint16_t TIM_IT) {
    // Works with one mask because each source has the same bit in SR and DIER, such as bit 0 for
    // UIF and UIE. Pass one source at a time, as the two tests are made separately.
    return (TIMx->SR & TIM_IT) != 0 && (TIMx->DIER & TIM_IT) != 0 ? SET : RESET;
}

void TIM_ClearITPendingBit(TIM_TypeDef* TIMx, uint16_t TIM_IT) {
    // Writes 0 to the chosen bit and 1 to the rest: TIM_IT = 1 writes 0xFFFE and clears UIF alone.
    TIMx->SR = static_cast<uint16_t>(~TIM_IT);
}

}  // extern "C"
