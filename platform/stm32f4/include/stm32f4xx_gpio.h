/* General-purpose I/O ports: pin configuration, alternate functions, pin reads and writes. */
#pragma once
#include "stm32f4xx.h"

/* Describes pin configuration and the calls that read, drive and route pins. An initialisation
   structure carries one set of electrical settings for a mask of pins in a single port. The port's
   AHB1 clock must be running before its registers are accessed. A pin handed to a peripheral needs
   both alternate-function mode and a function code, and selecting the code first avoids briefly
   connecting the wrong peripheral. */
typedef enum {
    GPIO_Mode_IN = 0x00,
    GPIO_Mode_OUT = 0x01,
    GPIO_Mode_AF = 0x02,
    GPIO_Mode_AN = 0x03
} GPIOMode_TypeDef;

/* An open-drain output only pulls low; a high level needs a pull-up, internal or external. */
typedef enum { GPIO_OType_PP = 0x00, GPIO_OType_OD = 0x01 } GPIOOType_TypeDef;

/* The MHz names are aliases of the four speed codes, so either family gives the same setting. The
   code controls edge steepness, not how often a pin may toggle. */
typedef enum {
    GPIO_Low_Speed = 0x00,
    GPIO_Medium_Speed = 0x01,
    GPIO_Fast_Speed = 0x02,
    GPIO_High_Speed = 0x03,
    GPIO_Speed_2MHz = GPIO_Low_Speed,
    GPIO_Speed_25MHz = GPIO_Medium_Speed,
    GPIO_Speed_50MHz = GPIO_Fast_Speed,
    GPIO_Speed_100MHz = GPIO_High_Speed
} GPIOSpeed_TypeDef;

typedef enum { GPIO_PuPd_NOPULL = 0x00, GPIO_PuPd_UP = 0x01, GPIO_PuPd_DOWN = 0x02 } GPIOPuPd_TypeDef;

typedef enum { Bit_RESET = 0, Bit_SET } BitAction;

typedef struct {
    /* The field is 32 bits wide, but a port has 16 pins, so useful masks stay within 0xFFFF. */
    uint32_t GPIO_Pin; /* GPIO_Pin_x mask, several pins at once */
    GPIOMode_TypeDef GPIO_Mode;
    GPIOSpeed_TypeDef GPIO_Speed; /* outputs and alternate functions only */
    GPIOOType_TypeDef GPIO_OType; /* outputs and alternate functions only */
    GPIOPuPd_TypeDef GPIO_PuPd;
} GPIO_InitTypeDef;

/* Pin names are one-bit masks that combine by OR: GPIO_Pin_0 | GPIO_Pin_3 is 0x0009. */
#define GPIO_Pin_0 ((uint16_t)0x0001)
#define GPIO_Pin_1 ((uint16_t)0x0002)
#define GPIO_Pin_2 ((uint16_t)0x0004)
#define GPIO_Pin_3 ((uint16_t)0x0008)
#define GPIO_Pin_4 ((uint16_t)0x0010)
#define GPIO_Pin_5 ((uint16_t)0x0020)
#define GPIO_Pin_6 ((uint16_t)0x0040)
#define GPIO_Pin_7 ((uint16_t)0x0080)
#define GPIO_Pin_8 ((uint16_t)0x0100)
#define GPIO_Pin_9 ((uint16_t)0x0200)
#define GPIO_Pin_10 ((uint16_t)0x0400)
#define GPIO_Pin_11 ((uint16_t)0x0800)
#define GPIO_Pin_12 ((uint16_t)0x1000)
#define GPIO_Pin_13 ((uint16_t)0x2000)
#define GPIO_Pin_14 ((uint16_t)0x4000)
#define GPIO_Pin_15 ((uint16_t)0x8000)
#define GPIO_Pin_All ((uint16_t)0xFFFF)

/* Pin sources are indexes, not masks: pin 10 is 0x0A here but 0x0400 as GPIO_Pin_10. Swapping the
   two families still compiles. */
#define GPIO_PinSource0 ((uint8_t)0x00)
#define GPIO_PinSource1 ((uint8_t)0x01)
#define GPIO_PinSource2 ((uint8_t)0x02)
#define GPIO_PinSource3 ((uint8_t)0x03)
#define GPIO_PinSource4 ((uint8_t)0x04)
#define GPIO_PinSource5 ((uint8_t)0x05)
#define GPIO_PinSource6 ((uint8_t)0x06)
#define GPIO_PinSource7 ((uint8_t)0x07)
#define GPIO_PinSource8 ((uint8_t)0x08)
#define GPIO_PinSource9 ((uint8_t)0x09)
#define GPIO_PinSource10 ((uint8_t)0x0A)
#define GPIO_PinSource11 ((uint8_t)0x0B)
#define GPIO_PinSource12 ((uint8_t)0x0C)
#define GPIO_PinSource13 ((uint8_t)0x0D)
#define GPIO_PinSource14 ((uint8_t)0x0E)
#define GPIO_PinSource15 ((uint8_t)0x0F)

/* Alternate functions (AFRL/AFRH codes) */
#define GPIO_AF_RTC_50Hz ((uint8_t)0x00)
/* Many names share a code because the pin and the code together select the signal; the code alone
   does not identify a peripheral. */
#define GPIO_AF_MCO ((uint8_t)0x00)
#define GPIO_AF_SWJ ((uint8_t)0x00)
#define GPIO_AF_TRACE ((uint8_t)0x00)
#define GPIO_AF_TIM1 ((uint8_t)0x01)
#define GPIO_AF_TIM2 ((uint8_t)0x01)
#define GPIO_AF_TIM3 ((uint8_t)0x02)
#define GPIO_AF_TIM4 ((uint8_t)0x02)
#define GPIO_AF_TIM5 ((uint8_t)0x02)
#define GPIO_AF_TIM8 ((uint8_t)0x03)
#define GPIO_AF_TIM9 ((uint8_t)0x03)
#define GPIO_AF_TIM10 ((uint8_t)0x03)
#define GPIO_AF_TIM11 ((uint8_t)0x03)
#define GPIO_AF_I2C1 ((uint8_t)0x04)
#define GPIO_AF_I2C2 ((uint8_t)0x04)
#define GPIO_AF_I2C3 ((uint8_t)0x04)
#define GPIO_AF_SPI1 ((uint8_t)0x05)
#define GPIO_AF_SPI2 ((uint8_t)0x05)
#define GPIO_AF_SPI4 ((uint8_t)0x05)
#define GPIO_AF_SPI5 ((uint8_t)0x06)
#define GPIO_AF_SPI3 ((uint8_t)0x06)
#define GPIO_AF_USART1 ((uint8_t)0x07)
#define GPIO_AF_USART2 ((uint8_t)0x07)
#define GPIO_AF_USART3 ((uint8_t)0x07)
#define GPIO_AF_USART6 ((uint8_t)0x08)
#define GPIO_AF_CAN1 ((uint8_t)0x09)
#define GPIO_AF_OTG_FS ((uint8_t)0x0A)
#define GPIO_AF_FSMC ((uint8_t)0x0C)
#define GPIO_AF_SDIO ((uint8_t)0x0C)
#define GPIO_AF_EVENTOUT ((uint8_t)0x0F)

#ifdef __cplusplus
extern "C" {
#endif
void GPIO_DeInit(GPIO_TypeDef* GPIOx);
void GPIO_Init(GPIO_TypeDef* GPIOx, GPIO_InitTypeDef* GPIO_InitStruct);
void GPIO_StructInit(GPIO_InitTypeDef* GPIO_InitStruct);
/* Once the hardware lock sequence completes, the configuration of those pins stays frozen until
   the next reset. */
void GPIO_PinLockConfig(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin);
uint8_t GPIO_ReadInputDataBit(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin);
uint16_t GPIO_ReadInputData(GPIO_TypeDef* GPIOx);
uint8_t GPIO_ReadOutputDataBit(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin);
uint16_t GPIO_ReadOutputData(GPIO_TypeDef* GPIOx);
void GPIO_SetBits(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin);
void GPIO_ResetBits(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin);
void GPIO_WriteBit(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin, BitAction BitVal);
/* Takes a value for all 16 pins, unlike the calls with a pin mask, so the caller must supply the
   wanted level of the other outputs too. */
void GPIO_Write(GPIO_TypeDef* GPIOx, uint16_t PortVal);
void GPIO_ToggleBits(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin);
/* Takes one pin index per call. Each pin has a four-bit field, pins 0 to 7 in AFRL and 8 to 15 in
   AFRH, so pin 10 uses bits 11:8 of AFRH. */
void GPIO_PinAFConfig(GPIO_TypeDef* GPIOx, uint16_t GPIO_PinSource, uint8_t GPIO_AF);
#ifdef __cplusplus
}
#endif
