// Independent watchdog, from the IWDG register descriptions of the reference manual.
#include "stm32f4xx_iwdg.h"

#include "reg_bits.h"

namespace {

constexpr uint32_t kKeyReload = 0xAAAA;
constexpr uint32_t kKeyStart = 0xCCCC;

}  // namespace

extern "C" {

// PR and RLR accept writes only after the key 0x5555; any other key write protects them again.
void IWDG_WriteAccessCmd(uint16_t IWDG_WriteAccess) {
    IWDG->KR = IWDG_WriteAccess;
}

void IWDG_SetPrescaler(uint8_t IWDG_Prescaler) {
    IWDG->PR = IWDG_Prescaler & IWDG_PR_PR;
}

void IWDG_SetReload(uint16_t Reload) {
    IWDG->RLR = Reload & IWDG_RLR_RL;
}

void IWDG_ReloadCounter(void) {
    IWDG->KR = kKeyReload;
}

void IWDG_Enable(void) {
    IWDG->KR = kKeyStart;
}

FlagStatus IWDG_GetFlagStatus(uint16_t IWDG_FLAG) {
    return spl::flag(IWDG->SR, IWDG_FLAG);
}

}  // extern "C"
