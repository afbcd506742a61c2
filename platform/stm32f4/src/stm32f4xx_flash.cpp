// Flash interface, from the FLASH register descriptions of the reference manual.
#include "stm32f4xx_flash.h"

#include "reg_bits.h"

extern "C" {

void FLASH_SetLatency(uint32_t FLASH_Latency) {
    spl::replaceField(FLASH->ACR, FLASH_ACR_LATENCY, FLASH_Latency);
}

void FLASH_PrefetchBufferCmd(FunctionalState NewState) {
    spl::setBits(FLASH->ACR, FLASH_ACR_PRFTEN, NewState);
}

void FLASH_InstructionCacheCmd(FunctionalState NewState) {
    spl::setBits(FLASH->ACR, FLASH_ACR_ICEN, NewState);
}

void FLASH_DataCacheCmd(FunctionalState NewState) {
    spl::setBits(FLASH->ACR, FLASH_ACR_DCEN, NewState);
}

// A cache may be reset only while it is disabled.
void FLASH_InstructionCacheReset(void) {
    FLASH->ACR |= FLASH_ACR_ICRST;
}

void FLASH_DataCacheReset(void) {
    FLASH->ACR |= FLASH_ACR_DCRST;
}

void FLASH_Unlock(void) {
    if ((FLASH->CR & FLASH_CR_LOCK) == 0)
        return;  // a key written to an unlocked interface locks it until reset
    FLASH->KEYR = FLASH_KEY1;
    FLASH->KEYR = FLASH_KEY2;
}

void FLASH_Lock(void) {
    FLASH->CR |= FLASH_CR_LOCK;
}

FlagStatus FLASH_GetFlagStatus(uint32_t FLASH_FLAG) {
    return spl::flag(FLASH->SR, FLASH_FLAG);
}

// Status flags clear on a written 1.
void FLASH_ClearFlag(uint32_t FLASH_FLAG) {
    FLASH->SR = FLASH_FLAG;
}

}  // extern "C"
