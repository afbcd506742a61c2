#include "myRadio.h"

#include <stdio.h>
#include <string.h>

#include "RF.h"
#include "spi.h"
#include "stm32f4xx.h"
#include "system_stm32f4xx.h"

/* rfMode values. */
#define RF_MODE_IDLE 0
#define RF_MODE_TX 1
#define RF_MODE_RX 2
#define RF_MODE_CARRIER 3
#define RF_MODE_RX_SENSITIVITY 4

/* Every packet on the air carries this many payload bytes. */
#define RF_PAYLOAD_BYTES 8

static uint8_t rfMode = RF_MODE_IDLE;
static uint8_t rfPower = 0x15;
static rfRxCallBack rxCb = NULL;
static rfRxPacket_ts rfRxPacket;

void myRadio_init(int agr0, rfRxCallBack agr1_ptr) {
    (void)agr0;
    myRadio_delay(1000);
    spi_init();
    RF_Init(rfPower);
    myRadio_delay(100);
    if (agr1_ptr != NULL) rxCb = agr1_ptr;
}

void myRadio_transmit(rfTxPacket_ts* packet) {
    if (rfMode != RF_MODE_TX) RF_TxMode();
    rfMode = RF_MODE_TX;
    // Bounded: the payload need not be a terminated text.
    printf("send data:%.*s\n", MAX_RF_PACKET_LEN, (const char*)packet->payload);
    RF_TxData(packet->payload, RF_PAYLOAD_BYTES);
}

void myRadio_receiver(void) {
    rfMode = RF_MODE_RX;
    RF_RxMode();
    printf("enter to recv\n");
}

void myRadio_abort(void) {
    rfMode = RF_MODE_IDLE;
    RF_Reset();
}

void myRadio_setCtrl(controlMode_te mode, uint32_t value) {
    (void)value;
    switch (mode) {
        case RADIO_EXT_CONTROL_TX_UNMODULATED:
            rfMode = RF_MODE_CARRIER;
            RF_Carrier(0, rfPower);
            break;
        case RADIO_EXT_CONTROL_RX_SENSITIVITY:
            rfMode = RF_MODE_RX_SENSITIVITY;
            break;
        default:
            break;
    }
}

uint8_t myRadio_getTxPower(void) {
    return rfPower;
}

void myRadio_setTxPower(uint8_t power) {
    rfPower = power;
}

void myRadio_receiverSync(rfRxPacket_ts* packet) {
    (void)packet;
}

uint32_t myRadio_getFrequency(void) {
    return 0;
}

void myRadio_setFrequency(uint32_t freq) {
    (void)freq;
}

void myRadio_delay(uint32_t time_ms) {
    delay1ms(time_ms);
}

/* The end of a transmission, whether it was delivered or ran out of retries, ends transmit mode the same way.
 */
static void TransmitDone(void) {
    RF_ClearFIFO();
    RF_ClearStatus();
    rfMode = RF_MODE_IDLE;
    if (rxCb != NULL) rxCb(TX_STA_SECCESS, rfRxPacket);
}

void myRadio_process(void) {
    if (rfMode == RF_MODE_IDLE || rfMode >= RF_MODE_CARRIER) return;
    uint8_t status = RF_GetStatus();
    if (status == 0) return;
    printf("status:%x  rfMode:%x\n", status, rfMode);

    if (status & TX_DS_FLAG) {
        printf("TX_DS_FLAG\n");
        TransmitDone();
    } else if (status & MAX_RT_FLAG) {
        printf("MAX_RT_FLAG\n");
        TransmitDone();
    } else if (status & RX_DR_FLAG) {
        printf("RX_DR_FLAG\n");
        memset(rfRxPacket.payload, 0, sizeof(rfRxPacket.payload));
        RF_ReadBuf(R_RX_PAYLOAD, rfRxPacket.payload, RF_PAYLOAD_BYTES);
        RF_ClearFIFO();
        RF_ClearStatus();
        rfMode = RF_MODE_IDLE;
        if (rxCb != NULL) rxCb(RX_STA_SECCESS, rfRxPacket);
    }
}

/* Runs the tick counter from the core clock without its interrupt and waits `count` times for it to go down
 * by `clocks`. A write to the counter clears it; the next clock reloads it from 0xFFFFFF. */
static void TickDelay(uint32_t count, uint32_t clocks) {
    SysTick->LOAD = SysTick_LOAD_RELOAD_Msk;
    SysTick->VAL = 0;
    SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_ENABLE_Msk;
    for (uint32_t i = 0; i < count; i++) {
        SysTick->VAL = 0;
        uint32_t value;
        do {
            value = SysTick->VAL;
        } while (value == 0 || SysTick_LOAD_RELOAD_Msk - value < clocks);
    }
    SysTick->CTRL = 0;
}

void delay1ms(uint32_t u32Cnt) {
    TickDelay(u32Cnt, SystemCoreClock / 1000);
}

void delay100us(uint32_t u32Cnt) {
    TickDelay(u32Cnt, SystemCoreClock / 10000);
}

void delay10us(uint32_t u32Cnt) {
    TickDelay(u32Cnt, SystemCoreClock / 100000);
}
