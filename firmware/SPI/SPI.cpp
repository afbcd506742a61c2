/*
 * Exchanges bytes with the memories by polling SPI1, and lets one task at a time own the bus. Init
 * must run first, since it clocks the port and the peripheral. A driver then brackets each command
 * with Lock and Unlock; the transfer methods do not look at the lock themselves. Reads and writes
 * both end in ReadWriteByte.
 */
#include "SPI.h"

#include "FreeRTOS.h"
#include "stm32f4xx_rcc.h"
#include "stm32f4xx_spi.h"
#include "task.h"

SPICls SPI;
volatile uint8_t SPI0_Busy = 0;

void TakeByteLock(volatile uint8_t* flag) {
    // Also true while the scheduler is suspended: vTaskDelay cannot be used in either state, so
    // the flag is set without being looked at.
    if (xTaskGetSchedulerState() != taskSCHEDULER_RUNNING) {
        *flag = 1;
        return;
    }
    for (;;) {
        taskENTER_CRITICAL();
        if (*flag == 0) {
            *flag = 1;
            taskEXIT_CRITICAL();
            return;
        }
        taskEXIT_CRITICAL();
        // Sleeps outside the critical section, so the owner can run and release the flag.
        vTaskDelay(1);
    }
}

void SPICls::Lock(void) {
    TakeByteLock(&SPI0_Busy);
}

void SPICls::Unlock(void) {
    SPI0_Busy = 0;
}

void SPICls::Init(void) {
    GPIO_InitTypeDef GPIO_InitStructure;
    SPI_InitTypeDef SPI_InitStructure;

    RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOB, ENABLE);
    RCC_APB2PeriphClockCmd(RCC_APB2Periph_SPI1, ENABLE);

    /* Chip selects first, high, so that neither chip sees the bus come up. */
    GPIO_InitStructure.GPIO_Pin = GPIO_Pin_6 | GPIO_Pin_7;
    GPIO_InitStructure.GPIO_Mode = GPIO_Mode_OUT;
    GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
    GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
    GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_UP;
    GPIO_Init(GPIOB, &GPIO_InitStructure);
    GPIO_SetBits(GPIOB, GPIO_Pin_6 | GPIO_Pin_7);

    // Output type, speed and pull-up carry over from the chip-select setup; only pins and mode
    // change.
    GPIO_InitStructure.GPIO_Pin = GPIO_Pin_3 | GPIO_Pin_4 | GPIO_Pin_5;
    GPIO_InitStructure.GPIO_Mode = GPIO_Mode_AF;
    GPIO_Init(GPIOB, &GPIO_InitStructure);
    GPIO_PinAFConfig(GPIOB, GPIO_PinSource3, GPIO_AF_SPI1);
    GPIO_PinAFConfig(GPIOB, GPIO_PinSource4, GPIO_AF_SPI1);
    GPIO_PinAFConfig(GPIOB, GPIO_PinSource5, GPIO_AF_SPI1);

    RCC_APB2PeriphResetCmd(RCC_APB2Periph_SPI1, ENABLE);
    RCC_APB2PeriphResetCmd(RCC_APB2Periph_SPI1, DISABLE);

    SPI_InitStructure.SPI_Direction = SPI_Direction_2Lines_FullDuplex;
    SPI_InitStructure.SPI_Mode = SPI_Mode_Master;
    SPI_InitStructure.SPI_DataSize = SPI_DataSize_8b;
    SPI_InitStructure.SPI_CPOL = SPI_CPOL_High;
    SPI_InitStructure.SPI_CPHA = SPI_CPHA_2Edge;
    SPI_InitStructure.SPI_NSS = SPI_NSS_Soft;
    SPI_InitStructure.SPI_BaudRatePrescaler = SPI_BaudRatePrescaler_256;
    SPI_InitStructure.SPI_FirstBit = SPI_FirstBit_MSB;
    SPI_InitStructure.SPI_CRCPolynomial = 7;
    SPI_Init(SPI1, &SPI_InitStructure);
    SetSpeed(SPI_BaudRatePrescaler_8);
    SPI_Cmd(SPI1, ENABLE);

    ReadWriteByte(0xFF);
}

void SPICls::SetSpeed(uint8_t SPI_BaudRatePrescaler) {
    // Clears bits 3 to 5, the baud rate field, because the OR below can only set bits.
    SPI1->CR1 &= 0xFFC7;
    SPI1->CR1 |= SPI_BaudRatePrescaler;
    SPI_Cmd(SPI1, ENABLE);
}

uint8_t SPICls::ReadWriteByte(uint8_t TxData) {
    while (SPI_I2S_GetFlagStatus(SPI1, SPI_I2S_FLAG_TXE) == RESET) {
    }
    SPI_I2S_SendData(SPI1, TxData);
    // Waiting for the received byte means the exchange is complete on return; reading it clears
    // RXNE for the next call.
    while (SPI_I2S_GetFlagStatus(SPI1, SPI_I2S_FLAG_RXNE) == RESET) {
    }
    return (uint8_t)SPI_I2S_ReceiveData(SPI1);
}

uint8_t SPICls::WriteByte(uint8_t TxData) {
    return ReadWriteByte(TxData);
}

uint8_t SPICls::ReadByte(void) {
    return ReadWriteByte(0xFF);
}
