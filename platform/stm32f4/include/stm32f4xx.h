/* The peripheral library's view of the STM32F412RE: the chip description (interrupts, register blocks,
 * instances, bits), the clock set-up interface and the library's common types. */
#pragma once
#include <stdint.h>

#include "stm32f412.h"
#include "system_stm32f4xx.h"

/* Oscillator frequencies in Hz (the board may define its own crystal). */
#ifndef HSE_VALUE
#define HSE_VALUE (25000000U)
#endif
#ifndef HSI_VALUE
#define HSI_VALUE (16000000U)
#endif

/* Common types of the peripheral library. */
typedef enum { RESET = 0, SET = !RESET } FlagStatus, ITStatus;
typedef enum { DISABLE = 0, ENABLE = !DISABLE } FunctionalState;
typedef enum { ERROR = 0, SUCCESS = !ERROR } ErrorStatus;
#define IS_FUNCTIONAL_STATE(STATE) (((STATE) == DISABLE) || ((STATE) == ENABLE))

typedef int32_t s32;
typedef int16_t s16;
typedef int8_t s8;
typedef uint32_t u32;
typedef uint16_t u16;
typedef uint8_t u8;
typedef volatile uint32_t vu32;
typedef volatile uint16_t vu16;
typedef volatile uint8_t vu8;

#define SET_BIT(REG, BIT) ((REG) |= (BIT))
#define CLEAR_BIT(REG, BIT) ((REG) &= ~(BIT))
#define READ_BIT(REG, BIT) ((REG) & (BIT))
#define WRITE_REG(REG, VAL) ((REG) = (VAL))
#define READ_REG(REG) ((REG))
#define MODIFY_REG(REG, CLEARMASK, SETMASK) WRITE_REG((REG), (((READ_REG(REG)) & (~(CLEARMASK))) | (SETMASK)))

