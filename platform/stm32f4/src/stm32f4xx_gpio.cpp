// General-purpose I/O, from the GPIO register descriptions of the reference manual.
#include "stm32f4xx_gpio.h"

#include "reg_bits.h"
#include "stm32f4xx_rcc.h"

namespace {

// AHB1 reset/enable bit of a port, 0 for an unknown block.
uint32_t portBit(const GPIO_TypeDef* port) {
    if (port == GPIOA) return RCC_AHB1Periph_GPIOA;
    if (port == GPIOB) return RCC_AHB1Periph_GPIOB;
    if (port == GPIOC) return RCC_AHB1Periph_GPIOC;
    if (port == GPIOD) return RCC_AHB1Periph_GPIOD;
    return 0;
}

}  // namespace

extern "C" {

void GPIO_DeInit(GPIO_TypeDef* GPIOx) {
    const uint32_t bit = portBit(GPIOx);
    if (bit == 0) return;
    RCC_AHB1PeriphResetCmd(bit, ENABLE);
    RCC_AHB1PeriphResetCmd(bit, DISABLE);
}

void GPIO_Init(GPIO_TypeDef* GPIOx, GPIO_InitTypeDef* GPIO_InitStruct) {
    const GPIO_InitTypeDef& init = *GPIO_InitStruct;
    for (unsigned pin = 0; pin < 16; ++pin) {
        if ((init.GPIO_Pin & (1u << pin)) == 0) continue;
        const unsigned pos2 = pin * 2;  // two-bit fields: mode, speed, pull
        spl::replaceField(GPIOx->MODER, 3u << pos2, static_cast<uint32_t>(init.GPIO_Mode) << pos2);
        // Speed and output type matter only where the pin drives: outputs and alternate functions.
        if (init.GPIO_Mode == GPIO_Mode_OUT || init.GPIO_Mode == GPIO_Mode_AF) {
            spl::replaceField(GPIOx->OSPEEDR, 3u << pos2, static_cast<uint32_t>(init.GPIO_Speed) << pos2);
            spl::replaceField(GPIOx->OTYPER, 1u << pin, static_cast<uint32_t>(init.GPIO_OType) << pin);
        }
        spl::replaceField(GPIOx->PUPDR, 3u << pos2, static_cast<uint32_t>(init.GPIO_PuPd) << pos2);
    }
}

void GPIO_StructInit(GPIO_InitTypeDef* GPIO_InitStruct) {
    GPIO_InitStruct->GPIO_Pin = GPIO_Pin_All;
    GPIO_InitStruct->GPIO_Mode = GPIO_Mode_IN;
    GPIO_InitStruct->GPIO_Speed = GPIO_Speed_2MHz;
    GPIO_InitStruct->GPIO_OType = GPIO_OType_PP;
    GPIO_InitStruct->GPIO_PuPd = GPIO_PuPd_NOPULL;
}

void GPIO_PinLockConfig(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin) {
    // Lock key sequence: write LCKK=1, LCKK=0, LCKK=1 with the pins, then read LCKR twice.
    const uint32_t lckk = 1u << 16;
    GPIOx->LCKR = lckk | GPIO_Pin;
    GPIOx->LCKR = GPIO_Pin;
    GPIOx->LCKR = lckk | GPIO_Pin;
    (void)static_cast<uint32_t>(GPIOx->LCKR);
    (void)static_cast<uint32_t>(GPIOx->LCKR);
}

uint8_t GPIO_ReadInputDataBit(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin) {
    return (GPIOx->IDR & GPIO_Pin) != 0 ? Bit_SET : Bit_RESET;
}

uint16_t GPIO_ReadInputData(GPIO_TypeDef* GPIOx) {
    return static_cast<uint16_t>(GPIOx->IDR);
}

uint8_t GPIO_ReadOutputDataBit(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin) {
    return (GPIOx->ODR & GPIO_Pin) != 0 ? Bit_SET : Bit_RESET;
}

uint16_t GPIO_ReadOutputData(GPIO_TypeDef* GPIOx) {
    return static_cast<uint16_t>(GPIOx->ODR);
}

// BSRR sets (low half) and resets (high half) output bits atomically, without a read-modify-write of ODR.
void GPIO_SetBits(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin) {
    GPIOx->BSRR = GPIO_Pin;
}

void GPIO_ResetBits(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin) {
    GPIOx->BSRR = static_cast<uint32_t>(GPIO_Pin) << 16;
}

void GPIO_WriteBit(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin, BitAction BitVal) {
    if (BitVal != Bit_RESET)
        GPIO_SetBits(GPIOx, GPIO_Pin);
    else
        GPIO_ResetBits(GPIOx, GPIO_Pin);
}

void GPIO_Write(GPIO_TypeDef* GPIOx, uint16_t PortVal) {
    GPIOx->ODR = PortVal;
}

void GPIO_ToggleBits(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin) {
    GPIOx->ODR ^= GPIO_Pin;
}

void GPIO_PinAFConfig(GPIO_TypeDef* GPIOx, uint16_t GPIO_PinSource, uint8_t GPIO_AF) {
    const unsigned pin = GPIO_PinSource & 0x0Fu;
    const unsigned pos = (pin & 7u) * 4;
    spl::replaceField(GPIOx->AFR[pin >> 3], 0xFu << pos, static_cast<uint32_t>(GPIO_AF & 0x0Fu) << pos);
}

}  // extern "C"
