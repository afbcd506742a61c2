/* USART1 driver: an interrupt-driven receiver whose frames end on a quiet time, and a two-stage transmitter.
 *
 * Any task appends bytes to the aligned send queue (putb/puts); the UART task moves at most
 * UART0_TXD_LENGTH bytes at a time into the transmit record (PopAlignmentSend), which the
 * transmission-complete interrupt empties byte by byte. Received bytes collect in Rec0 until the UART task
 * sees 20 to 30 ms of silence (eTaskReceiveOK) and hands the frame to the maintenance protocol or the
 * firmware upload. */
#pragma once
#include <stdint.h>

#include "IAP.h"

#define UART0_BPS 115200
#define UART0_BPS_IAP 115200
#define LEN_UART0_SEND_ALIG 2048
#define UART0_REC_LENGTH 2148
#define UART0_TXD_LENGTH 1024
#define LEN_UART0_TXD_BUFFER 1036
/* eTaskReceiveOK cycles (10 ms each) of silence that end a frame. */
#define UART0_FRAME_QUIET_CYCLES 3
/* OverTimeCnt after a frame was handled: far from UART0_FRAME_QUIET_CYCLES until the next byte arrives. */
#define UART0_OVERTIME_IDLE 100

typedef struct {
    volatile uint16_t Length; /* bytes queued, Buffer[0 .. Length-1], oldest first */
    volatile uint8_t Busy;    /* 1 while a task holds the queue */
    uint8_t Buffer[LEN_UART0_SEND_ALIG];
} SEND_ALIG;
typedef SEND_ALIG* pSEND_ALIG;

typedef struct {
    uint8_t Buffer[UART0_REC_LENGTH];
    volatile uint16_t Counter;     /* bytes stored, 0..UART0_REC_LENGTH */
    volatile uint32_t OverTimeCnt; /* 0 at every received byte, counted up by eTaskReceiveOK */
} REC;

typedef struct {
    uint8_t Buffer[LEN_UART0_TXD_BUFFER];
    volatile uint8_t CheckSum;
    volatile uint8_t Sending; /* 1 from the start of a chunk until its last byte has left the line */
    volatile uint16_t Length; /* bytes of the chunk still to hand to the transmitter */
} TXD;

class UartCls {
  public:
    SEND_ALIG SendAlig;
    REC Rec0;
    TXD Txd0;
    uint8_t* volatile pTxd0;

    void Init(uint32_t Baudrate);
    void Interrupt(void);

    /* 0 when all Len bytes were queued, 1 when they do not fit (nothing is queued then). */
    uint8_t putb(uint8_t InitSum, uint16_t Len, const uint8_t* p);
    uint8_t puts(const char* p);
    uint8_t PopAlignmentSend(void);

    void ClearReceiveFlag(uint16_t c);
    void ClearTransmitFlag(void);
    void ClearSendAlig(void);

    /* Frame end and dispatch, once per UART task cycle. */
    void eTaskReceiveOK(void);
    /* The maintenance frames (0xAA 0x75 ...) and the firmware-upload frames ("GIAP" ...). */
    void GB19056_Protocol(void);
    void ReturnErrorFlag(uint8_t s);
    void IAPprocess(void);
    /* Store one received packet in its firmware area: 0 stored, 1 refused. The data follow the header in
     * Rec0.Buffer. */
    uint8_t Iap_Save_Firmware(const IAPHAED* Iapdata);
    /* Queue one packet of firmware area 1 as the read-back reply: 0 queued, 1 refused. */
    uint8_t Iap_UpLoad_Firmware(IAPHAED* Iapdata);

  private:
    /* Ends the handled frame of `handled` bytes; bytes that came in behind it begin the next one. */
    void DropFrame(uint16_t handled);
    /* Counts a UART task cycle of an upload in progress; restarts the unit after IAP_IDLE_RESTART_CYCLES
     * without an upload frame. */
    void IapWatchIdle(void);
    /* Sends what is queued, then restarts the unit, as at the end of an upload. Does not return. */
    void IapRestart(void);
    uint8_t TakeSendQueue(void);
    void ReleaseSendQueue(void) { SendAlig.Busy = 0; }
    /* Hands every queued byte to the transmitter, chunk by chunk; the last chunk may still be on the line. */
    void FlushSendQueue(void);
    /* Sleeps until the chunk on the line has left the transmitter. */
    void WaitTransmitterIdle(void);
    /* Takes the send queue once everything queued before has gone to the transmitter. */
    void TakeEmptySendQueue(void);
    /* Completes an upload reply (header of the request, sum) and queues it. */
    void QueueIapReply(uint8_t* Reply, const IAPHAED* Request, uint16_t DataLen);
};

extern UartCls Uart;

#ifdef __cplusplus
extern "C" {
#endif
/* One byte into the send queue; the C library's character output ends here. */
void my_fputc(uint8_t c);
void USART1_IRQHandler(void);
#ifdef __cplusplus
}
#endif
