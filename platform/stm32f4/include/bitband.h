/* Single-pin access through the bit-band alias of the GPIO data registers:
 *   PBout(8) = 1;   x = PCin(13);
 * Each alias word maps one bit of the peripheral region (alias = 0x42000000 + offset * 32 + bit * 4), so a
 * write changes exactly that output bit in one bus access, with no read-modify-write of ODR. On the virtual
 * board the same expression is a single-bit access of the register model. */
#pragma once
#include "stm32f4xx.h"

#define GPIO_ODR_OFFSET 0x14UL
#define GPIO_IDR_OFFSET 0x10UL

#if defined(VIRTUAL_BOARD)
#define BIT_ADDR_REG(reg, n) (vmcu::BitRef((reg), (n)))
#define PAout(n) BIT_ADDR_REG(GPIOA->ODR, n)
#define PAin(n) BIT_ADDR_REG(GPIOA->IDR, n)
#define PBout(n) BIT_ADDR_REG(GPIOB->ODR, n)
#define PBin(n) BIT_ADDR_REG(GPIOB->IDR, n)
#define PCout(n) BIT_ADDR_REG(GPIOC->ODR, n)
#define PCin(n) BIT_ADDR_REG(GPIOC->IDR, n)
#define PDout(n) BIT_ADDR_REG(GPIOD->ODR, n)
#define PDin(n) BIT_ADDR_REG(GPIOD->IDR, n)
#else
#define BITBAND(addr, bit) (PERIPH_BB_BASE + ((addr)-PERIPH_BASE) * 32UL + (uint32_t)(bit)*4UL)
#define BIT_ADDR(addr, bit) (*(volatile uint32_t*)BITBAND((addr), (bit)))
#define PAout(n) BIT_ADDR(GPIOA_BASE + GPIO_ODR_OFFSET, n)
#define PAin(n) BIT_ADDR(GPIOA_BASE + GPIO_IDR_OFFSET, n)
#define PBout(n) BIT_ADDR(GPIOB_BASE + GPIO_ODR_OFFSET, n)
#define PBin(n) BIT_ADDR(GPIOB_BASE + GPIO_IDR_OFFSET, n)
#define PCout(n) BIT_ADDR(GPIOC_BASE + GPIO_ODR_OFFSET, n)
#define PCin(n) BIT_ADDR(GPIOC_BASE + GPIO_IDR_OFFSET, n)
#define PDout(n) BIT_ADDR(GPIOD_BASE + GPIO_ODR_OFFSET, n)
#define PDin(n) BIT_ADDR(GPIOD_BASE + GPIO_IDR_OFFSET, n)
#endif
