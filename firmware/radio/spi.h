/* The transceiver's three-wire SPI bus, bit-banged on port B: clock PB3, one data line PB4 (driven by the MCU
 * while it writes, by the chip while it reads), select PB6 (active low). Mode 0: the data line changes while
 * the clock is low and is sampled on the rising edge; no delay between edges. PB9 is held low. */
#pragma once
#include <stdint.h>

#include "stm32f4xx.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RF_SPI_SCK_H GPIO_WriteBit(GPIOB, GPIO_Pin_3, Bit_SET)
#define RF_SPI_SCK_L GPIO_WriteBit(GPIOB, GPIO_Pin_3, Bit_RESET)
#define RF_SPI_MISO_H GPIO_WriteBit(GPIOB, GPIO_Pin_4, Bit_SET)
#define RF_SPI_MISO_L GPIO_WriteBit(GPIOB, GPIO_Pin_4, Bit_RESET)
/* The data line's direction: GPIO_Mode_OUT while writing, GPIO_Mode_IN while reading. */
#define RF_SPI_MISO_SETMODE(mode) SpiDataLineMode(mode)
#define READ_RF_SPI_MISO GPIO_ReadInputDataBit(GPIOB, GPIO_Pin_4)
#define RF_SPI_NSS_H GPIO_WriteBit(GPIOB, GPIO_Pin_6, Bit_SET)
#define RF_SPI_NSS_L GPIO_WriteBit(GPIOB, GPIO_Pin_6, Bit_RESET)

/* Port clock, pins and the idle bus: data line input, clock and select outputs, select high, PB9 low. */
void spi_init(void);
/* One byte out, most significant bit first, with interrupts masked; the data line is an input afterwards. */
void SpiWrite(uint8_t byteToWrite);
/* One byte in, most significant bit first, with interrupts masked. */
uint8_t SpiRead(void);
/* PB4 in the given mode, push-pull at full speed. */
void SpiDataLineMode(GPIOMode_TypeDef mode);

#ifdef __cplusplus
}
#endif
