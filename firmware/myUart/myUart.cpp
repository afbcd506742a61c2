#include "myUart.h"

#include "stm32f4xx.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"
#include "stm32f4xx_usart.h"

uint8_t USART_RX_BUF[USART_REC_LEN];
uint16_t USART_RX_STA = 0;
UART_CALLBACK uartCallBack = NULL;

void myUart1_init(uint32_t baudrate, UART_CALLBACK cb) {
    (void)cb;
    GPIO_InitTypeDef GPIO_InitStructure;
    USART_InitTypeDef USART_InitStructure;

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

    USART_InitStructure.USART_BaudRate = baudrate;
    USART_InitStructure.USART_WordLength = USART_WordLength_8b;
    USART_InitStructure.USART_StopBits = USART_StopBits_1;
    USART_InitStructure.USART_Parity = USART_Parity_No;
    USART_InitStructure.USART_HardwareFlowControl = USART_HardwareFlowControl_None;
    USART_InitStructure.USART_Mode = USART_Mode_Rx | USART_Mode_Tx;
    USART_Init(USART1, &USART_InitStructure);
    USART_Cmd(USART1, ENABLE);
}

void myUart1_sendByte(uint8_t src) {
    while (USART_GetFlagStatus(USART1, USART_FLAG_TC) == RESET) {
    }
    USART_SendData(USART1, src);
}

void myUart1_sendArray(uint8_t* src, uint16_t srclen) {
    for (uint16_t i = 0; i < srclen; i++) myUart1_sendByte(src[i]);
}

/* The C library's character output (printf) ends here, on the chip through _write() and on the virtual board
 * through the board's console stream: each character as fputc puts it, straight onto the line. */
extern "C" int board_write(int fd, const char* data, int len) {
    (void)fd;
    for (int i = 0; i < len; i++) myUart1_sendByte((uint8_t)data[i]);
    return len;
}

/* Exit hook of the C library: there is nothing to return to. */
extern "C" void _sys_exit(int x) {
    (void)x;
}
