// Power controller, from the PWR register descriptions of the reference manual.
#include "stm32f4xx_pwr.h"

#include "reg_bits.h"
#include "stm32f4xx_rcc.h"

extern "C" {

void PWR_DeInit(void) {
    RCC_APB1PeriphResetCmd(RCC_APB1Periph_PWR, ENABLE);
    RCC_APB1PeriphResetCmd(RCC_APB1Periph_PWR, DISABLE);
}

void PWR_BackupAccessCmd(FunctionalState NewState) {
    spl::setBits(PWR->CR, PWR_CR_DBP, NewState);
}

void PWR_MainRegulatorModeConfig(uint32_t PWR_Regulator_Voltage) {
    spl::replaceField(PWR->CR, PWR_CR_VOS, PWR_Regulator_Voltage);
}

FlagStatus PWR_GetFlagStatus(uint32_t PWR_FLAG) {
    return spl::flag(PWR->CSR, PWR_FLAG);
}

// Wake-up and standby flags clear through CWUF / CSBF in CR.
void PWR_ClearFlag(uint32_t PWR_FLAG) {
    PWR->CR |= (PWR_FLAG & (PWR_FLAG_WU | PWR_FLAG_SB)) << 2;
}

}  // extern "C"
