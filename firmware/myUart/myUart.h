/* The radio demonstration's console: USART1 on PA9 (TX) and PA10 (RX), 8N1, no flow control. Only the
 * transmit side is used; printf output goes out here byte by byte, each after the previous one has left. */
#pragma once
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define USART_REC_LEN 255

/* A received frame; the console has a receive side on paper only. */
typedef void (*UART_CALLBACK)(uint8_t* buf, uint16_t len);

typedef struct {
    bool isValid;
    uint8_t packet[USART_REC_LEN];
    uint16_t len;
} uartPacket_ts;

extern uint8_t USART_RX_BUF[USART_REC_LEN];
extern uint16_t USART_RX_STA;
extern UART_CALLBACK uartCallBack;

/* `cb` is not used: nothing is received. */
void myUart1_init(uint32_t baudrate, UART_CALLBACK cb);
void myUart1_sendByte(uint8_t src);
void myUart1_sendArray(uint8_t* src, uint16_t srclen);

#ifdef __cplusplus
}
#endif
