/* SPI1, the bus of the two external memories: the NOR flash (chip select PB7) and the FRAM (chip select PB6).
 * Mode 3, 8-bit frames, MSB first, PCLK2 / 8. The memory drivers build their commands from the byte exchange
 * below and own the bus for a whole command through the lock SPI0_Busy. */
#pragma once
#include <stdint.h>

#include "stm32f4xx.h"
#include "stm32f4xx_gpio.h"

/* 1 while one memory operation owns the bus. */
extern volatile uint8_t SPI0_Busy;

/* Chip selects, active low. Selecting one chip deselects the other in the same (atomic) port write. */
#define DF_CSEnable                                              \
    do {                                                         \
        GPIOB->BSRR = GPIO_Pin_6 | ((uint32_t)GPIO_Pin_7 << 16); \
        __NOP();                                                 \
        __NOP();                                                 \
    } while (0)
#define DF_CSDisable              \
    do {                          \
        GPIOB->BSRR = GPIO_Pin_7; \
        __NOP();                  \
        __NOP();                  \
    } while (0)
#define DFE_CSEnable                                             \
    do {                                                         \
        GPIOB->BSRR = GPIO_Pin_7 | ((uint32_t)GPIO_Pin_6 << 16); \
        __NOP();                                                 \
        __NOP();                                                 \
    } while (0)
#define DFE_CSDisable             \
    do {                          \
        GPIOB->BSRR = GPIO_Pin_6; \
        __NOP();                  \
        __NOP();                  \
    } while (0)
#define DFF_DFE_CSDisable                      \
    do {                                       \
        GPIOB->BSRR = GPIO_Pin_6 | GPIO_Pin_7; \
    } while (0)

class SPICls {
  public:
    /* Pins, SPI1 in mode 3 at PCLK2 / 8, both chips deselected. */
    void Init(void);
    /* SPI_BaudRatePrescaler: one of the SPI_BaudRatePrescaler_x codes. Also enables SPI1. */
    void SetSpeed(uint8_t SPI_BaudRatePrescaler);
    /* One full-duplex byte; returns the byte clocked in. */
    uint8_t ReadWriteByte(uint8_t TxData);
    uint8_t WriteByte(uint8_t TxData);
    /* Sends the dummy byte 0xFF; returns the byte clocked in. */
    uint8_t ReadByte(void);

    /* The bus lock: waits (one tick per look) until no other operation owns the bus, then takes it. */
    void Lock(void);
    void Unlock(void);
};

extern SPICls SPI;

/* Takes a byte-flag lock: sleeps one tick per look while it is held, then sets it. The look and the set are
 * one step for the other tasks. Before the scheduler runs there is nobody to wait for. */
void TakeByteLock(volatile uint8_t* flag);
