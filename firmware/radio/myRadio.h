/* Radio abstraction of the demonstration: a packet record, a mode, a receive callback and a polling step over
 * the register-level driver of RF.h; and the busy-wait delays on the system tick counter. C linkage, like the
 * other radio modules: a test build wraps myRadio_init at link time. */
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MAX_RF_PACKET_LEN 128

typedef struct {
    uint8_t rmvAddr[8];
    uint32_t absTime;
    uint8_t len;
    uint8_t payload[MAX_RF_PACKET_LEN];
} rfTxPacket_ts;

typedef struct {
    uint8_t rmvAddr[8];
    int8_t rssi;
    uint32_t absTime;
    uint32_t rxTimeout;
    uint8_t len;
    uint8_t payload[MAX_RF_PACKET_LEN];
} rfRxPacket_ts;

/* Status handed to the callback. */
typedef enum {
    RX_STA_SECCESS = 0,
    RX_STA_TIMEOUT = 1,
    RX_STA_PAYLOAD_ERROR = 2,
    TX_STA_SECCESS = 3,
    TX_STA_ERROR = 4,
} rxStatus_te;

typedef enum {
    RADIO_EXT_CONTROL_TX_UNMODULATED = 0,
    RADIO_EXT_CONTROL_RX_SENSITIVITY = 1,
} controlMode_te;

/* Called by myRadio_process when a packet arrived or a transmission ended. */
typedef void (*rfRxCallBack)(uint8_t status, rfRxPacket_ts packet);

/* Chip set up with the stored transmit power; `agr1_ptr`, when given, becomes the callback. */
void myRadio_init(int agr0, rfRxCallBack agr1_ptr);
/* Sends eight payload bytes, whatever `len` says: the receivers expect eight. */
void myRadio_transmit(rfTxPacket_ts* packet);
void myRadio_receiver(void);
void myRadio_abort(void);
void myRadio_setCtrl(controlMode_te mode, uint32_t value);
uint8_t myRadio_getTxPower(void);
/* Takes effect at the next initialisation or carrier test. */
void myRadio_setTxPower(uint8_t power);
void myRadio_receiverSync(rfRxPacket_ts* packet);
uint32_t myRadio_getFrequency(void);
void myRadio_setFrequency(uint32_t freq);
void myRadio_delay(uint32_t time_ms);
/* One look at the chip's flags from the main loop: reports a finished transmission or a received packet. */
void myRadio_process(void);

/* Busy waits on the system tick counter (which they take over): counts of 1 ms, 100 us and 10 us. */
void delay1ms(uint32_t u32Cnt);
void delay100us(uint32_t u32Cnt);
void delay10us(uint32_t u32Cnt);

#ifdef __cplusplus
}
#endif
