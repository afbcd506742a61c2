#include "spi.h"

void SpiDataLineMode(GPIOMode_TypeDef mode) {
    GPIO_InitTypeDef GPIO_InitStructure;
    GPIO_InitStructure.GPIO_Pin = GPIO_Pin_4;
    GPIO_InitStructure.GPIO_Mode = mode;
    GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
    GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
    GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_NOPULL;
    GPIO_Init(GPIOB, &GPIO_InitStructure);
}

void spi_init(void) {
    GPIO_InitTypeDef GPIO_InitStructure;

    RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOB, ENABLE);
    RF_SPI_MISO_SETMODE(GPIO_Mode_IN);

    GPIO_InitStructure.GPIO_Pin = GPIO_Pin_3 | GPIO_Pin_6;
    GPIO_InitStructure.GPIO_Mode = GPIO_Mode_OUT;
    GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
    GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
    GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_NOPULL;
    GPIO_Init(GPIOB, &GPIO_InitStructure);

    // PB9 is not used by the radio; it is held low so that it does not float.
    GPIO_InitStructure.GPIO_Pin = GPIO_Pin_9;
    GPIO_Init(GPIOB, &GPIO_InitStructure);
    GPIO_WriteBit(GPIOB, GPIO_Pin_9, Bit_RESET);

    RF_SPI_NSS_H;
}

void SpiWrite(uint8_t byteToWrite) {
    __disable_irq();
    RF_SPI_MISO_SETMODE(GPIO_Mode_OUT);
    for (uint8_t i = 0; i < 8; i++) {
        RF_SPI_SCK_L;
        if (byteToWrite & 0x80)
            RF_SPI_MISO_H;
        else
            RF_SPI_MISO_L;
        RF_SPI_SCK_H;
        byteToWrite = (uint8_t)(byteToWrite << 1);
    }
    // The line is released before the falling edge: from there on the chip may drive its answer.
    RF_SPI_MISO_SETMODE(GPIO_Mode_IN);
    RF_SPI_SCK_L;
    __enable_irq();
}

uint8_t SpiRead(void) {
    uint8_t value = 0;
    __disable_irq();
    for (uint8_t i = 0; i < 8; i++) {
        RF_SPI_SCK_L;
        RF_SPI_SCK_H;
        value = (uint8_t)(value << 1);
        if (READ_RF_SPI_MISO) value |= 0x01;
    }
    RF_SPI_SCK_L;
    __enable_irq();
    return value;
}
