/* Serial peripheral interface (SPI mode): bus set-up, data, interrupts and flags. */
#pragma once
#include "stm32f4xx.h"

/* Set-up values, status codes and calls for an SPI block. The field constants are already in
   register position, so a set-up can be combined with OR and no shifting. Interrupts and flags use
   two encodings that must not be mixed: an interrupt code packs two bit numbers into one byte,
   while a flag is a plain mask for SR. Set-up and enabling are separate calls, SPI_Init and
   SPI_Cmd. */
typedef struct {
    uint16_t SPI_Direction;
    uint16_t SPI_Mode;
    uint16_t SPI_DataSize;
    uint16_t SPI_CPOL;
    uint16_t SPI_CPHA;
    uint16_t SPI_NSS;
    uint16_t SPI_BaudRatePrescaler;
    uint16_t SPI_FirstBit;
    uint16_t SPI_CRCPolynomial;
} SPI_InitTypeDef;

#define SPI_Direction_2Lines_FullDuplex ((uint16_t)0x0000)
#define SPI_Direction_2Lines_RxOnly ((uint16_t)0x0400)
/* Bit 15 selects the single bidirectional line and bit 14 its direction, so Tx is 0x8000 | 0x4000
   = 0xC000. */
#define SPI_Direction_1Line_Rx ((uint16_t)0x8000)
#define SPI_Direction_1Line_Tx ((uint16_t)0xC000)

/* SSI goes with MSTR because, under software NSS, a master that sees its internal select low takes
   a mode fault and drops out of master mode. */
#define SPI_Mode_Master ((uint16_t)0x0104) /* MSTR and SSI */
#define SPI_Mode_Slave ((uint16_t)0x0000)

#define SPI_DataSize_16b ((uint16_t)0x0800)
#define SPI_DataSize_8b ((uint16_t)0x0000)

/* CPOL is bit 1 and CPHA bit 0, so together they form the usual SPI mode number: High with 2Edge
   is 0x0002 | 0x0001, mode 3. */
#define SPI_CPOL_Low ((uint16_t)0x0000)
#define SPI_CPOL_High ((uint16_t)0x0002)
#define SPI_CPHA_1Edge ((uint16_t)0x0000)
#define SPI_CPHA_2Edge ((uint16_t)0x0001)

#define SPI_NSS_Soft ((uint16_t)0x0200)
#define SPI_NSS_Hard ((uint16_t)0x0000)
#define SPI_NSSInternalSoft_Set ((uint16_t)0x0100)
/* An AND mask, unlike the Set value, which is an OR mask: ~0x0100 = 0xFEFF clears bit 8 and keeps
   the other fifteen. */
#define SPI_NSSInternalSoft_Reset ((uint16_t)0xFEFF)

/* Baud-rate control (CR1.BR in place): f = PCLK / prescaler */
#define SPI_BaudRatePrescaler_2 ((uint16_t)0x0000)
/* The field starts at bit 3, so each step adds 0x08 and doubles the divider: 0x18 >> 3 = 3 gives
   2^(3 + 1) = 16. */
#define SPI_BaudRatePrescaler_4 ((uint16_t)0x0008)
#define SPI_BaudRatePrescaler_8 ((uint16_t)0x0010)
#define SPI_BaudRatePrescaler_16 ((uint16_t)0x0018)
#define SPI_BaudRatePrescaler_32 ((uint16_t)0x0020)
#define SPI_BaudRatePrescaler_64 ((uint16_t)0x0028)
#define SPI_BaudRatePrescaler_128 ((uint16_t)0x0030)
#define SPI_BaudRatePrescaler_256 ((uint16_t)0x0038)

#define SPI_FirstBit_MSB ((uint16_t)0x0000)
#define SPI_FirstBit_LSB ((uint16_t)0x0080)

/* Interrupts: bits 7:4 the enable bit in CR2, bits 3:0 the status bit in SR */
#define SPI_I2S_IT_TXE ((uint8_t)0x71)
#define SPI_I2S_IT_RXNE ((uint8_t)0x60)
/* Meant for enabling only: the error sources share enable bit 5, and the low digit 0 would point
   at RXNE if read as a status bit. */
#define SPI_I2S_IT_ERR ((uint8_t)0x50)
#define SPI_I2S_IT_OVR ((uint8_t)0x56)
#define SPI_IT_MODF ((uint8_t)0x55)
#define SPI_IT_CRCERR ((uint8_t)0x54)
#define I2S_IT_UDR ((uint8_t)0x53)
#define SPI_I2S_IT_TIFRFE ((uint8_t)0x58)

/* Flags (SR bits) */
#define SPI_I2S_FLAG_RXNE ((uint16_t)0x0001)
#define SPI_I2S_FLAG_TXE ((uint16_t)0x0002)
#define I2S_FLAG_CHSIDE ((uint16_t)0x0004)
#define I2S_FLAG_UDR ((uint16_t)0x0008)
#define SPI_FLAG_CRCERR ((uint16_t)0x0010)
#define SPI_FLAG_MODF ((uint16_t)0x0020)
#define SPI_I2S_FLAG_OVR ((uint16_t)0x0040)
/* TXE only tells that the transmit buffer is empty; the last frame may still be shifting out until
   BSY clears. */
#define SPI_I2S_FLAG_BSY ((uint16_t)0x0080)
#define SPI_I2S_FLAG_TIFRFE ((uint16_t)0x0100)

#ifdef __cplusplus
extern "C" {
#endif
void SPI_I2S_DeInit(SPI_TypeDef* SPIx);
void SPI_Init(SPI_TypeDef* SPIx, SPI_InitTypeDef* SPI_InitStruct);
void SPI_StructInit(SPI_InitTypeDef* SPI_InitStruct);
void SPI_Cmd(SPI_TypeDef* SPIx, FunctionalState NewState);
void SPI_DataSizeConfig(SPI_TypeDef* SPIx, uint16_t SPI_DataSize);
void SPI_NSSInternalSoftwareConfig(SPI_TypeDef* SPIx, uint16_t SPI_NSSInternalSoft);
void SPI_I2S_SendData(SPI_TypeDef* SPIx, uint16_t Data);
uint16_t SPI_I2S_ReceiveData(SPI_TypeDef* SPIx);
void SPI_I2S_ITConfig(SPI_TypeDef* SPIx, uint8_t SPI_I2S_IT, FunctionalState NewState);
FlagStatus SPI_I2S_GetFlagStatus(SPI_TypeDef* SPIx, uint16_t SPI_I2S_FLAG);
void SPI_I2S_ClearFlag(SPI_TypeDef* SPIx, uint16_t SPI_I2S_FLAG);
ITStatus SPI_I2S_GetITStatus(SPI_TypeDef* SPIx, uint8_t SPI_I2S_IT);
void SPI_I2S_ClearITPendingBit(SPI_TypeDef* SPIx, uint8_t SPI_I2S_IT);
#ifdef __cplusplus
}
#endif
