/*
 * Formats each line in a buffer on the caller's stack, then sends it over USART1 by polling while
 * holding a one-byte lock. Formatting before locking keeps other tasks waiting only for the
 * transmission. Init must run before the first line, and once the scheduler runs, printing belongs
 * in tasks, because waiting for the lock may sleep.
 */
#include "demo_serial.h"

#include <stdarg.h>
#include <stdio.h>

#include "FreeRTOS.h"
#include "stm32f4xx_conf.h"
#include "task.h"

DemoSerialCls DemoSerial;

void DemoSerialCls::Init(void) {
    RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOA, ENABLE);
    RCC_APB2PeriphClockCmd(RCC_APB2Periph_USART1, ENABLE);

    GPIO_PinAFConfig(GPIOA, GPIO_PinSource9, GPIO_AF_USART1);
    GPIO_PinAFConfig(GPIOA, GPIO_PinSource10, GPIO_AF_USART1);
    GPIO_InitTypeDef pins;
    pins.GPIO_Pin = GPIO_Pin_9 | GPIO_Pin_10;
    pins.GPIO_Mode = GPIO_Mode_AF;
    pins.GPIO_Speed = GPIO_Speed_50MHz;
    pins.GPIO_OType = GPIO_OType_PP;
    pins.GPIO_PuPd = GPIO_PuPd_UP;
    GPIO_Init(GPIOA, &pins);

    USART_InitTypeDef usart;
    USART_StructInit(&usart);
    usart.USART_BaudRate = 115200;
    usart.USART_Mode = USART_Mode_Tx | USART_Mode_Rx;
    USART_Init(USART1, &usart);
    USART_Cmd(USART1, ENABLE);
}

void DemoSerialCls::PutChar(char ch) {
    while (USART_GetFlagStatus(USART1, USART_FLAG_TXE) == RESET) {
    }
    USART_SendData(USART1, static_cast<uint8_t>(ch));
}

void DemoSerialCls::Lock(void) {
    if (xTaskGetSchedulerState() == taskSCHEDULER_NOT_STARTED) return;  // only main runs
    for (;;) {
        uint8_t got = 0;
        // Test and set must be one step, or two tasks could both find the flag clear. The sleep
        // comes after the critical section, letting a lower-priority holder finish its line.
        taskENTER_CRITICAL();
        if (BusyFlag == 0) {
            BusyFlag = 1;
            got = 1;
        }
        taskEXIT_CRITICAL();
        if (got) return;
        vTaskDelay(1);
    }
}

void DemoSerialCls::Unlock(void) {
    BusyFlag = 0;
}

void DemoSerialCls::Printf(const char* format, ...) {
    char line[100];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(line, sizeof line - 2, format, args);
    va_end(args);
    if (length < 0) length = 0;
    // vsnprintf returns the untruncated length: 150 becomes 97, the characters actually stored,
    // and the line ends at 99 bytes.
    if (length > static_cast<int>(sizeof line) - 3) length = sizeof line - 3;  // cut, keep room for "\r\n"
    line[length++] = '\r';
    line[length++] = '\n';

    Lock();
    for (int i = 0; i < length; ++i) PutChar(line[i]);
    Unlock();
}
