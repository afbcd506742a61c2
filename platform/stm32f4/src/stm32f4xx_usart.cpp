// USART, from the USART register descriptions of the reference manual.
#include "stm32f4xx_usart.h"

#include "reg_bits.h"
#include "stm32f4xx_rcc.h"

namespace {

bool onApb2(const USART_TypeDef* u) {
    return u == USART1 || u == USART6;
}

reg32_t& controlRegister(USART_TypeDef* u, uint16_t it) {
    switch ((it >> 5) & 7u) {
        case 1:
            return u->CR1;
        case 2:
            return u->CR2;
        default:
            return u->CR3;
    }
}

uint32_t enableMask(uint16_t it) {
    return 1u << (it & 0x1Fu);
}
uint32_t statusMask(uint16_t it) {
    return 1u << (it >> 8);
}

// BRR for `baud` from the kernel clock `fck`. The manual's USARTDIV = fck / (8 * (2 - OVER8) * baud) is held
// as a fixed-point number with 4 (OVER8 = 0) or 3 (OVER8 = 1) fraction bits; rounding the whole quotient
// fck / baud carries a fraction that rounds up to one into the mantissa, as it must.
uint32_t baudRateRegister(uint32_t fck, uint32_t baud, bool over8) {
    const uint32_t div = static_cast<uint32_t>((static_cast<uint64_t>(fck) + baud / 2) / baud);
    const uint32_t mantissa = over8 ? div >> 3 : div >> 4;
    const uint32_t fraction = over8 ? div & 0x7u : div & 0xFu;
    if (mantissa == 0) return 0x10u;  // USARTDIV below 1 is not allowed: the fastest valid rate
    if (mantissa > 0xFFFu) return over8 ? 0xFFF7u : 0xFFFFu;  // slowest rate the register can hold
    return mantissa << 4 | fraction;
}

}  // namespace

extern "C" {

void USART_DeInit(USART_TypeDef* USARTx) {
    uint32_t bit = 0;
    if (USARTx == USART1) bit = RCC_APB2Periph_USART1;
    if (USARTx == USART6) bit = RCC_APB2Periph_USART6;
    if (bit != 0) {
        RCC_APB2PeriphResetCmd(bit, ENABLE);
        RCC_APB2PeriphResetCmd(bit, DISABLE);
        return;
    }
    if (USARTx == USART2) {
        RCC_APB1PeriphResetCmd(RCC_APB1Periph_USART2, ENABLE);
        RCC_APB1PeriphResetCmd(RCC_APB1Periph_USART2, DISABLE);
    }
}

void USART_Init(USART_TypeDef* USARTx, USART_InitTypeDef* USART_InitStruct) {
    const USART_InitTypeDef& init = *USART_InitStruct;
    spl::replaceField(USARTx->CR2, USART_CR2_STOP, init.USART_StopBits);
    spl::replaceField(USARTx->CR1, USART_CR1_M | USART_CR1_PCE | USART_CR1_PS | USART_CR1_TE | USART_CR1_RE,
                      init.USART_WordLength | init.USART_Parity | init.USART_Mode);
    spl::replaceField(USARTx->CR3, USART_CR3_RTSE | USART_CR3_CTSE, init.USART_HardwareFlowControl);

    if (init.USART_BaudRate == 0) return;  // no rate to set: keep BRR rather than divide by zero
    RCC_ClocksTypeDef clocks;
    RCC_GetClocksFreq(&clocks);
    const uint32_t fck = onApb2(USARTx) ? clocks.PCLK2_Frequency : clocks.PCLK1_Frequency;
    const bool over8 = (USARTx->CR1 & USART_CR1_OVER8) != 0;
    USARTx->BRR = baudRateRegister(fck, init.USART_BaudRate, over8);
}

void USART_StructInit(USART_InitTypeDef* USART_InitStruct) {
    USART_InitStruct->USART_BaudRate = 9600;
    USART_InitStruct->USART_WordLength = USART_WordLength_8b;
    USART_InitStruct->USART_StopBits = USART_StopBits_1;
    USART_InitStruct->USART_Parity = USART_Parity_No;
    USART_InitStruct->USART_Mode = USART_Mode_Rx | USART_Mode_Tx;
    USART_InitStruct->USART_HardwareFlowControl = USART_HardwareFlowControl_None;
}

void USART_Cmd(USART_TypeDef* USARTx, FunctionalState NewState) {
    spl::setBits(USARTx->CR1, USART_CR1_UE, NewState);
}

void USART_OverSampling8Cmd(USART_TypeDef* USARTx, FunctionalState NewState) {
    spl::setBits(USARTx->CR1, USART_CR1_OVER8, NewState);
}

void USART_HalfDuplexCmd(USART_TypeDef* USARTx, FunctionalState NewState) {
    spl::setBits(USARTx->CR3, USART_CR3_HDSEL, NewState);
}

void USART_SendData(USART_TypeDef* USARTx, uint16_t Data) {
    USARTx->DR = Data & 0x01FFu;
}

uint16_t USART_ReceiveData(USART_TypeDef* USARTx) {
    return static_cast<uint16_t>(USARTx->DR & 0x01FFu);
}

void USART_ITConfig(USART_TypeDef* USARTx, uint16_t USART_IT, FunctionalState NewState) {
    spl::setBits(controlRegister(USARTx, USART_IT), enableMask(USART_IT), NewState);
}

FlagStatus USART_GetFlagStatus(USART_TypeDef* USARTx, uint16_t USART_FLAG) {
    return spl::flag(USARTx->SR, USART_FLAG);
}

// SR bits that software may clear (CTS, LBD, TC, RXNE) clear on a written 0 and ignore a written 1.
void USART_ClearFlag(USART_TypeDef* USARTx, uint16_t USART_FLAG) {
    USARTx->SR = static_cast<uint16_t>(~USART_FLAG);
}

ITStatus USART_GetITStatus(USART_TypeDef* USARTx, uint16_t USART_IT) {
    const bool enabled = (controlRegister(USARTx, USART_IT) & enableMask(USART_IT)) != 0;
    return enabled && (USARTx->SR & statusMask(USART_IT)) != 0 ? SET : RESET;
}

void USART_ClearITPendingBit(USART_TypeDef* USARTx, uint16_t USART_IT) {
    USARTx->SR = static_cast<uint16_t>(~statusMask(USART_IT));
}

}  // extern "C"
