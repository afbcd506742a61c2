/* The 433 MHz link to the light bar. A request carries a screen code; the RF task takes it, waits 300 ms so
 * that a quick second key replaces the code, builds the four-byte frame (three identity bytes folded from the
 * chip's unique ID, then the code) and starts TIM4, whose 500 us update interrupt clocks the frame out on PB8
 * five times: a 23-tick low sync gap, 32 bits of three ticks (a 0 is high 1 tick, a 1 high 2 ticks), a
 * trailing high pulse. PB9 switches the transmitter module's supply (driven low = on, released = off).
 *
 * No request is lost: one whose wait ends while the link is still in use is kept and goes out as soon as the
 * running transmission has ended, and a newer screen code replaces a kept one. The power-on frame has its own
 * slot, so a key neither replaces it nor is replaced by it; when both wait, the power-on frame goes first and
 * the screen code last. */
#pragma once
#include <stdint.h>

#define SEND_BYTE_LENGTH 4
#define SEND_TOTAL_BITS 32
#define SEND_TOTAL_TIMES 5

typedef union {
    uint32_t ID;
    uint8_t Buffer[SEND_BYTE_LENGTH];
} RF_SEND_DATA_STR;

typedef struct {
    uint8_t Send8BitsCnt;     /* bits sent of the current byte */
    uint8_t SendByteCnt;      /* index of the current byte */
    uint8_t SendFinishFlag;   /* all repetitions sent */
    uint8_t SendTimesCnt;     /* frames completed in this transmission */
    uint8_t SendTotalBitsCnt; /* bits of this frame; then the ticks of the trailing pulse up to 35 */
    uint8_t SendBitFlag;      /* the current bit ends in this tick */
    uint8_t GetBitStatus;     /* value of the current bit */
    uint8_t SendBusying;      /* from the first tick until the RF task has stopped the timer */
} RF_SEND_CTRL_STR;

class RFTransmitCls {
  public:
    RFTransmitCls();
    void InitRF433(void);
    void PowerOn(void);
    void PowerOff(void);
    void SetTransmitDataFlag(uint8_t tKeyCode, uint8_t tScreenCode);
    void SetTransmitDataAndStart(void);
    void DisableTransmitTimer(void);
    void TIM4_Int_Init(uint16_t arr, uint16_t psc);
    /* One 500 us tick, from the TIM4 interrupt. */
    void TransmitData(void);

  private:
    void StopFinishedTransmission(void);
    void StartTransmission(uint8_t tKeyCode, uint8_t tScreenCode);

  public:
    volatile RF_SEND_DATA_STR SendCode;
    volatile RF_SEND_CTRL_STR SendCtrl;
    volatile uint8_t SetSendCodeFlag;  /* a request is pending */
    volatile uint8_t SendCodeData;     /* screen code of the pending or last request */
    volatile uint8_t SendTimesFlag;    /* key code of the last request */
    volatile uint8_t SendCodeBak;      /* code byte of the frame last started */
    volatile uint8_t SendPowerOnFlag;  /* the power-on frame is still to be requested */
    volatile uint8_t PowerOnFrameFlag; /* the power-on frame is requested and not yet started */
    volatile uint8_t SendKeptFlag;     /* a request has served its wait and waits for the link to be free */
};

extern RFTransmitCls RF433;

/* Timer ticks since the start of the current frame, and the bits of the current byte still to send. */
extern volatile uint32_t Time4IntCnt;
extern volatile uint8_t SendByte;

#ifdef __cplusplus
extern "C" {
#endif
void TIM4_IRQHandler(void);
#ifdef __cplusplus
}
#endif
