// SPI (SPI mode only), from the SPI register descriptions of the reference manual.
#include "stm32f4xx_spi.h"

#include "reg_bits.h"
#include "stm32f4xx_rcc.h"

extern "C" {

// SPI1 hangs on APB2, SPI2 and SPI3 on APB1, hence the two paths. An instance that matches none
// leaves `bit` at 0 and nothing is reset.
void SPI_I2S_DeInit(SPI_TypeDef* SPIx) {
    if (SPIx == SPI1) {
        RCC_APB2PeriphResetCmd(RCC_APB2Periph_SPI1, ENABLE);
        RCC_APB2PeriphResetCmd(RCC_APB2Periph_SPI1, DISABLE);
        return;
    }
    uint32_t bit = 0;
    if (SPIx == SPI2) bit = RCC_APB1Periph_SPI2;
    if (SPIx == SPI3) bit = RCC_APB1Periph_SPI3;
    if (bit == 0) return;
    RCC_APB1PeriphResetCmd(bit, ENABLE);
    RCC_APB1PeriphResetCmd(bit, DISABLE);
}

void SPI_Init(SPI_TypeDef* SPIx, SPI_InitTypeDef* SPI_InitStruct) {
    const SPI_InitTypeDef& init = *SPI_InitStruct;
    // Everything but the enable and CRC control bits comes from the structure.
    const uint32_t keep = SPI_CR1_SPE | SPI_CR1_CRCNEXT | SPI_CR1_CRCEN;
    // The values are ORed in unshifted, so each must already sit at its CR1 position. SPE is
    // carried over, yet the frame format and baud rate may not change during a transfer: call this
    // with the SPI disabled.
    SPIx->CR1 = (SPIx->CR1 & keep) | init.SPI_Direction | init.SPI_Mode | init.SPI_DataSize | init.SPI_CPOL |
                init.SPI_CPHA | init.SPI_NSS | init.SPI_BaudRatePrescaler | init.SPI_FirstBit;
    SPIx->I2SCFGR &= ~SPI_I2SCFGR_I2SMOD;  // SPI, not I2S
    SPIx->CRCPR = init.SPI_CRCPolynomial;
}

void SPI_StructInit(SPI_InitTypeDef* SPI_InitStruct) {
    SPI_InitStruct->SPI_Direction = SPI_Direction_2Lines_FullDuplex;
    SPI_InitStruct->SPI_Mode = SPI_Mode_Slave;
    SPI_InitStruct->SPI_DataSize = SPI_DataSize_8b;
    SPI_InitStruct->SPI_CPOL = SPI_CPOL_Low;
    SPI_InitStruct->SPI_CPHA = SPI_CPHA_1Edge;
    SPI_InitStruct->SPI_NSS = SPI_NSS_Hard;
    SPI_InitStruct->SPI_BaudRatePrescaler = SPI_BaudRatePrescaler_2;
    SPI_InitStruct->SPI_FirstBit = SPI_FirstBit_MSB;
    SPI_InitStruct->SPI_CRCPolynomial = 7;
}

void SPI_Cmd(SPI_TypeDef* SPIx, FunctionalState NewState) {
    spl::setBits(SPIx->CR1, SPI_CR1_SPE, NewState);
}

void SPI_DataSizeConfig(SPI_TypeDef* SPIx, uint16_t SPI_DataSize) {
    spl::replaceField(SPIx->CR1, SPI_CR1_DFF, SPI_DataSize);
}

void SPI_NSSInternalSoftwareConfig(SPI_TypeDef* SPIx, uint16_t SPI_NSSInternalSoft) {
    // SSI stands in for the NSS pin level when software slave management (SSM) is on; a master
    // that sees it low drops out of master mode.
    spl::setBits(SPIx->CR1, SPI_CR1_SSI, SPI_NSSInternalSoft == SPI_NSSInternalSoft_Set ? ENABLE : DISABLE);
}

void SPI_I2S_SendData(SPI_TypeDef* SPIx, uint16_t Data) {
    SPIx->DR = Data;
}

uint16_t SPI_I2S_ReceiveData(SPI_TypeDef* SPIx) {
    // Reading DR also clears RXNE, so each received frame can be fetched once.
    return static_cast<uint16_t>(SPIx->DR);
}

void SPI_I2S_ITConfig(SPI_TypeDef* SPIx, uint8_t SPI_I2S_IT, FunctionalState NewState) {
    // The high nibble of the interrupt code is the enable bit in CR2 and the low nibble the flag
    // bit in SR: 0x71 means TXEIE (bit 7) and TXE (bit 1).
    spl::setBits(SPIx->CR2, 1u << (SPI_I2S_IT >> 4), NewState);
}

FlagStatus SPI_I2S_GetFlagStatus(SPI_TypeDef* SPIx, uint16_t SPI_I2S_FLAG) {
    return spl::flag(SPIx->SR, SPI_I2S_FLAG);
}

// Only CRCERR is cleared by writing 0; the other flags clear through their access sequences.
void SPI_I2S_ClearFlag(SPI_TypeDef* SPIx, uint16_t SPI_I2S_FLAG) {
    SPIx->SR = static_cast<uint16_t>(~SPI_I2S_FLAG);
}

// A flag counts as an interrupt only while its enable bit is set, so a handler shared by several
// sources can skip those it did not ask for.
ITStatus SPI_I2S_GetITStatus(SPI_TypeDef* SPIx, uint8_t SPI_I2S_IT) {
    const bool enabled = (SPIx->CR2 & (1u << (SPI_I2S_IT >> 4))) != 0;
    return enabled && (SPIx->SR & (1u << (SPI_I2S_IT & 0x0Fu))) != 0 ? SET : RESET;
}

void SPI_I2S_ClearITPendingBit(SPI_TypeDef* SPIx, uint8_t SPI_I2S_IT) {
    SPIx->SR = static_cast<uint16_t>(~(1u << (SPI_I2S_IT & 0x0Fu)));
}

}  // extern "C"
