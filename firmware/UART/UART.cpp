#include "UART.h"

#include <string.h>

#include "FreeRTOS.h"
#include "misc.h"
#include "stm32f4xx.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"
#include "stm32f4xx_usart.h"
#include "task.h"

UartCls Uart;

void UartCls::Init(uint32_t Baudrate) {
    GPIO_InitTypeDef GPIO_InitStructure;
    USART_InitTypeDef USART_InitStructure;
    NVIC_InitTypeDef NVIC_InitStructure;

    RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOA, ENABLE);
    RCC_APB2PeriphClockCmd(RCC_APB2Periph_USART1, ENABLE);

    GPIO_PinAFConfig(GPIOA, GPIO_PinSource9, GPIO_AF_USART1);
    GPIO_PinAFConfig(GPIOA, GPIO_PinSource10, GPIO_AF_USART1);
    GPIO_InitStructure.GPIO_Pin = GPIO_Pin_9 | GPIO_Pin_10;
    GPIO_InitStructure.GPIO_Mode = GPIO_Mode_AF;
    GPIO_InitStructure.GPIO_Speed = GPIO_Speed_50MHz;
    GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
    GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_UP;
    GPIO_Init(GPIOA, &GPIO_InitStructure);

    USART_InitStructure.USART_BaudRate = Baudrate;
    USART_InitStructure.USART_WordLength = USART_WordLength_8b;
    USART_InitStructure.USART_StopBits = USART_StopBits_1;
    USART_InitStructure.USART_Parity = USART_Parity_No;
    USART_InitStructure.USART_HardwareFlowControl = USART_HardwareFlowControl_None;
    USART_InitStructure.USART_Mode = USART_Mode_Rx | USART_Mode_Tx;
    USART_Init(USART1, &USART_InitStructure);
    USART_Cmd(USART1, ENABLE);

    // The transmitter runs on transmission-complete: a chunk ends only once its last byte has left the line.
    USART_ITConfig(USART1, USART_IT_RXNE, ENABLE);
    USART_ITConfig(USART1, USART_IT_TC, ENABLE);

    NVIC_InitStructure.NVIC_IRQChannel = USART1_IRQn;
    NVIC_InitStructure.NVIC_IRQChannelPreemptionPriority = 3;
    NVIC_InitStructure.NVIC_IRQChannelSubPriority = 3;
    NVIC_InitStructure.NVIC_IRQChannelCmd = ENABLE;
    NVIC_Init(&NVIC_InitStructure);

    ClearReceiveFlag(32);
    ClearTransmitFlag();
    ClearSendAlig();
}

void UartCls::Interrupt(void) {
    if (USART_GetITStatus(USART1, USART_IT_RXNE) != RESET) {
        Rec0.OverTimeCnt = 0;
        USART_ClearITPendingBit(USART1, USART_IT_RXNE);
        uint8_t c = (uint8_t)(USART_ReceiveData(USART1) & 0xFF);
        uint16_t n = Rec0.Counter;
        if (n <
            UART0_REC_LENGTH) {  // a frame longer than the buffer loses its tail, never the memory after it
            Rec0.Buffer[n] = c;
            Rec0.Counter = (uint16_t)(n + 1);
        }
    }
    if (USART_GetITStatus(USART1, USART_IT_TC) != RESET) {
        USART_ClearITPendingBit(USART1, USART_IT_TC);
        if (Txd0.Length != 0) {
            USART_SendData(USART1, *pTxd0);
            pTxd0 = pTxd0 + 1;
            Txd0.Length = (uint16_t)(Txd0.Length - 1);
            Txd0.Sending = 1;
        } else {
            ClearTransmitFlag();
        }
    }
}

// Test-and-set of the queue's busy byte with interrupts held off, so that no task switch can come between
// the look and the set.
uint8_t UartCls::TakeSendQueue(void) {
    uint32_t primask = __get_PRIMASK();
    __disable_irq();
    uint8_t taken = (SendAlig.Busy == 0);
    if (taken) SendAlig.Busy = 1;
    __set_PRIMASK(primask);
    return taken;
}

uint8_t UartCls::putb(uint8_t InitSum, uint16_t Len, const uint8_t* p) {
    (void)InitSum;
    while (!TakeSendQueue()) vTaskDelay(1);
    if ((uint16_t)(LEN_UART0_SEND_ALIG - SendAlig.Length) < Len) {
        ReleaseSendQueue();
        return 1;
    }
    memcpy(&SendAlig.Buffer[SendAlig.Length], p, Len);
    SendAlig.Length = (uint16_t)(SendAlig.Length + Len);
    ReleaseSendQueue();
    return 0;
}

uint8_t UartCls::puts(const char* p) {
    size_t n = strlen(p);
    // Longer than the whole queue can never go in; refuse it here rather than let the length wrap.
    if (n > LEN_UART0_SEND_ALIG) return 1;
    return putb(1, (uint16_t)n, (const uint8_t*)p);
}

uint8_t UartCls::PopAlignmentSend(void) {
    if (SendAlig.Length == 0) return 0;
    while (!TakeSendQueue()) vTaskDelay(1);
    while (Txd0.Sending != 0) vTaskDelay(1);

    uint16_t SendLen = SendAlig.Length;
    if (SendLen > UART0_TXD_LENGTH) SendLen = UART0_TXD_LENGTH;
    memcpy(Txd0.Buffer, SendAlig.Buffer, SendLen);
    memmove(SendAlig.Buffer, &SendAlig.Buffer[SendLen], (size_t)(SendAlig.Length - SendLen));
    SendAlig.Length = (uint16_t)(SendAlig.Length - SendLen);

    pTxd0 = &Txd0.Buffer[1];
    Txd0.Length = (uint16_t)(SendLen - 1);
    Txd0.Sending = 1;
    USART_SendData(USART1, Txd0.Buffer[0]);

    ReleaseSendQueue();
    return 0;
}

void UartCls::FlushSendQueue(void) {
    while (SendAlig.Length != 0) PopAlignmentSend();
}

void UartCls::WaitTransmitterIdle(void) {
    while (Txd0.Sending != 0) vTaskDelay(1);
}

// Called from the UART task, which is the one that empties the queue: waiting for others to empty it would
// wait forever, so it sends what is queued itself first.
void UartCls::TakeEmptySendQueue(void) {
    for (;;) {
        FlushSendQueue();
        if (TakeSendQueue()) {
            if (SendAlig.Length == 0) return;
            ReleaseSendQueue();
        }
        vTaskDelay(1);
    }
}

void UartCls::ClearReceiveFlag(uint16_t c) {
    Rec0.OverTimeCnt = UART0_OVERTIME_IDLE;
    Rec0.Counter = 0;
    if (c != 0) memset(Rec0.Buffer, 0, sizeof(Rec0.Buffer));
}

void UartCls::ClearTransmitFlag(void) {
    Txd0.Sending = 0;
    Txd0.CheckSum = 0;
    Txd0.Length = 0;
}

void UartCls::ClearSendAlig(void) {
    SendAlig.Busy = 0;
    SendAlig.Length = 0;
}

extern "C" void my_fputc(uint8_t c) {
    Uart.putb(1, 1, &c);
}

extern "C" void USART1_IRQHandler(void) {
    Uart.Interrupt();
}
