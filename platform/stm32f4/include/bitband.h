/* Single-pin access through the bit-band alias of the GPIO data registers:
 *   PBout(8) = 1;   x = PCin(13);
 * Each alias word maps one bit of the peripheral region (alias = 0x42000000 + offset * 32 + bit * 4), so a
 * write changes exactly that output bit in one bus access, with no read-modify-write of ODR. On the virtual
 * board the same expression is a single-bit access of the register model. */
#pragma once
#include "stm32f4xx.h"

#define GPIO_ODR_OFFSET 0x14UL
#define GPIO_IDR_OFFSET 0x10UL

#define PAout(n) STM32F412_BIT(GPIOA->ODR, GPIOA_BASE + GPIO_ODR_OFFSET, n)
#define PAin(n) STM32F412_BIT(GPIOA->IDR, GPIOA_BASE + GPIO_IDR_OFFSET, n)
#define PBout(n) STM32F412_BIT(GPIOB->ODR, GPIOB_BASE + GPIO_ODR_OFFSET, n)
#define PBin(n) STM32F412_BIT(GPIOB->IDR, GPIOB_BASE + GPIO_IDR_OFFSET, n)
#define PCout(n) STM32F412_BIT(GPIOC->ODR, GPIOC_BASE + GPIO_ODR_OFFSET, n)
#define PCin(n) STM32F412_BIT(GPIOC->IDR, GPIOC_BASE + GPIO_IDR_OFFSET, n)
#define PDout(n) STM32F412_BIT(GPIOD->ODR, GPIOD_BASE + GPIO_ODR_OFFSET, n)
#define PDin(n) STM32F412_BIT(GPIOD->IDR, GPIOD_BASE + GPIO_IDR_OFFSET, n)
