// The radio demonstration: listens for eight-byte packets and prints them on the console. Its "hello"
// transmission is armed only by a completed transmission, so a freshly started unit only receives.
#include <stdbool.h>
#include <stdio.h>
#include <string.h>

#include "Clock.h"
#include "misc.h"
#include "myRadio.h"
#include "myUart.h"
#include "stm32f4xx.h"
#include "system_stm32f4xx.h"

/* The core runs at 100 MHz once HSI_Init has run; the delays count on this value. */
uint32_t SystemCoreClock = 100000000;

/* Passes of the main loop (at least 10 ms each) between two transmissions. */
#define TX_PERIOD_PASSES 100

static rfRxPacket_ts rfRecvPacket;
static rfTxPacket_ts rfTxPacket;
/* True while a transmission is outstanding: no new one may start. */
static bool rftxflag = true;

static void rfRx_callback(uint8_t status, rfRxPacket_ts packet) {
    switch (status) {
        case RX_STA_SECCESS:
            printf("RX_STA_SECCESS\r\n");
            rfRecvPacket = packet;
            // Bounded: only eight bytes came from the air and the rest is zero, but the buffer decides.
            printf("rf get Packet:%.*s\r\n", MAX_RF_PACKET_LEN, (const char*)rfRecvPacket.payload);
            myRadio_receiver();
            break;
        case TX_STA_SECCESS:
            printf("TX_STA_SECCESS\r\n");
            myRadio_receiver();
            rftxflag = false;
            break;
        default:
            break;
    }
}

int main(void) {
    NVIC_SetVectorTable(NVIC_VectTab_FLASH, 0);
    HSI_Init(16, 200, 2, 7);
    NVIC_PriorityGroupConfig(NVIC_PriorityGroup_4);

    myUart1_init(115200, NULL);
    myRadio_init(0, rfRx_callback);
    myRadio_receiver();
    printf("Hello World!\r\n");

    uint32_t i = 0;
    while (1) {
        if (!rftxflag) {
            if (i < TX_PERIOD_PASSES) {
                i++;
            } else {
                rftxflag = true;
                rfTxPacket.len = 5;
                memcpy(rfTxPacket.payload, "hello", 5);
                myRadio_transmit(&rfTxPacket);
                i = 0;
            }
        }
        myRadio_delay(10);
        myRadio_process();
    }
}
