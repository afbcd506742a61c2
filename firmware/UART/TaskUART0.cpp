// The UART task's receive side: a frame ends after 20 to 30 ms without a byte and goes to the dialect its
// first bytes name. The maintenance dialect (0xAA 0x75) reads and writes the FRAM and the NOR flash.
#include <stddef.h>
#include <string.h>

#include "DFE_25x00.h"
#include "DFF_25x00.h"
#include "FreeRTOS.h"
#include "UART.h"
#include "stm32f4xx.h"
#include "stm32f4xx_usart.h"
#include "task.h"

/* Maintenance frame: AA 75, command, data length (2), reserved, data block, check byte. */
#define GB_REQUEST_HEAD_0 0xAA
#define GB_REQUEST_HEAD_1 0x75
#define GB_REPLY_HEAD_0 0x55
#define GB_REPLY_HEAD_1 0x7A
#define GB_HEAD_LEN 6
#define GB_CMD_MEMORY 0x28 /* "(" FRAM */
#define GB_CMD_NOR 0x2A    /* "*" NOR flash */
#define RESERVER_WORD 0x00
/* Error codes: for requests with a command byte below 0x80, and from 0x80 on. */
#define UP_LOAD_ERROR 0xFA
#define DOWN_LOAD_ERROR 0xFB
#define GB_DOWN_LOAD_CMD_MIN 0x80

/* The reply is built 4 bytes into a local buffer; what is left behind its head is the data room. */
#define GB_TXD_BUFFER_LEN 272
#define GB_REPLY_OFFSET 4
#define GB_REPLY_DATA_MAX (GB_TXD_BUFFER_LEN - GB_REPLY_OFFSET - GB_HEAD_LEN)
#define GB_NOR_STATUS_LEN 5

/* Access record of a maintenance request, from offset GB_HEAD_LEN of the frame; 16-bit fields little-endian.
 */
typedef struct {
    uint8_t Type;    /* "S" FRAM, "I" no device, "E" no action, "F" NOR flash */
    uint8_t PageLen; /* not evaluated */
    uint8_t RW;      /* "R" read, "W" write, "E" erase */
    uint8_t DS;      /* NOR reads: "D" data page, "S" status and identity */
    uint16_t Addr;   /* FRAM byte address, NOR page or NOR block */
    uint16_t Length; /* FRAM byte count */
    uint8_t Buffer[256];
} _RW_EEP;
typedef _RW_EEP* pRW_EEP;
#define GB_RW_EEP_FIELDS_LEN offsetof(_RW_EEP, Buffer)
#define GB_RW_EEP_DATA_OFFSET (GB_HEAD_LEN + GB_RW_EEP_FIELDS_LEN)

void UartCls::eTaskReceiveOK(void) {
    Rec0.OverTimeCnt = Rec0.OverTimeCnt + 1;
    IapWatchIdle();
    if (Rec0.OverTimeCnt != UART0_FRAME_QUIET_CYCLES) return;
    uint16_t received = Rec0.Counter;
    if (received == 0) return;

    // A dialect counts only when its head bytes came in this frame: the buffer behind them still holds the
    // previous frame.
    if (received >= 2 && Rec0.Buffer[0] == GB_REQUEST_HEAD_0 && Rec0.Buffer[1] == GB_REQUEST_HEAD_1) {
        GB19056_Protocol();
    } else if (received >= 4 && Rec0.Buffer[0] == 'G' && Rec0.Buffer[1] == 'I' && Rec0.Buffer[2] == 'A' &&
               Rec0.Buffer[3] == 'P') {
        IAPprocess();
    }
    // Anything else is dropped without an answer.
    DropFrame(received);
}

// The handlers wait for the flash chip, so the next frame may have begun meanwhile: its bytes follow the
// handled frame's and are moved to the front, with the quiet count the last of them left. After the first
// upload handshake the port was set up afresh; the few microseconds since then hold at most a byte, fewer
// than that frame had, so nothing is moved.
void UartCls::DropFrame(uint16_t handled) {
    uint32_t primask = __get_PRIMASK();
    __disable_irq();
    uint16_t n = Rec0.Counter;
    if (n > handled) {
        memmove(Rec0.Buffer, &Rec0.Buffer[handled], (size_t)(n - handled));
        Rec0.Counter = (uint16_t)(n - handled);
    } else {
        ClearReceiveFlag(0);
    }
    __set_PRIMASK(primask);
}

void UartCls::GB19056_Protocol(void) {
    uint8_t TxdTBuffer[GB_TXD_BUFFER_LEN];
    uint8_t* reply = &TxdTBuffer[GB_REPLY_OFFSET];
    uint8_t* data = &reply[GB_HEAD_LEN];
    const uint16_t received = Rec0.Counter;
    const uint8_t cmd = received > 2 ? Rec0.Buffer[2] : 0;
    uint16_t dataLen = 0;
    uint8_t error = 0;

    // Every field used below lies in this frame's bytes, and so does the data of a write; a request that is
    // shorter, or asks for more than a reply holds, is refused with the error reply.
    _RW_EEP rw;
    const uint8_t* writeData = &Rec0.Buffer[GB_RW_EEP_DATA_OFFSET];
    uint16_t writeRoom = 0;
    if (received >= GB_RW_EEP_DATA_OFFSET) {
        memcpy(&rw, &Rec0.Buffer[GB_HEAD_LEN], GB_RW_EEP_FIELDS_LEN);
        writeRoom = (uint16_t)(received - GB_RW_EEP_DATA_OFFSET);
    } else {
        error = 1;
    }

    // The chips ignore the address bits above their size, so a range past the end would wrap round to the
    // start: it is refused, as is a flash command the chip did not carry out.
    if (error) {
    } else if (cmd == GB_CMD_MEMORY) {
        if (rw.Type == 'S') {
            const uint8_t inFram = rw.Addr < EE_TOTAL_BYTE && rw.Length <= EE_TOTAL_BYTE - rw.Addr;
            if (rw.RW == 'R') {
                if (rw.Length > GB_REPLY_DATA_MAX || !inFram) {
                    error = 1;
                } else {
                    DFE.Read(rw.Addr, rw.Length, data);
                    dataLen = rw.Length;
                }
            } else if (rw.RW == 'W') {
                if (rw.Length > writeRoom || !inFram)
                    error = 1;
                else
                    DFE.Write(rw.Addr, rw.Length, writeData);
            }
        } else if (rw.Type == 'I') {
            // No device stands behind this type: its reads answer zeros.
            if (rw.RW == 'R') {
                if (rw.Length > GB_REPLY_DATA_MAX) {
                    error = 1;
                } else {
                    memset(data, 0, rw.Length);
                    dataLen = rw.Length;
                }
            }
        } else if (rw.Type != 'E') {
            error = 1;
        }
    } else if (cmd == GB_CMD_NOR) {
        if (rw.Type != 'F') {
            error = 1;
        } else if (rw.RW == 'R') {
            if (rw.DS == 'D') {
                if (rw.Addr >= Df.TotalPage || DFF.PageReadChecked(rw.Addr, data) != 0)
                    error = 1;
                else
                    dataLen = DF_BYTE_PER_PAGE;
            } else if (rw.DS == 'S') {
                data[0] = DFF.ReadStatusRegister();
                DFF.ReadJEDEC_ID(&data[1]);
                data[4] = 0;
                dataLen = GB_NOR_STATUS_LEN;
            }
        } else if (rw.RW == 'W') {
            // Answered once the chip has finished and the page reads back as sent.
            if (writeRoom < DF_BYTE_PER_PAGE || rw.Addr >= Df.TotalPage ||
                DFF.PageProgramChecked(rw.Addr, writeData) != 0)
                error = 1;
        } else if (rw.RW == 'E') {
            if (rw.Addr >= Df.TotalBlock || DFF.BlockEraseChecked(rw.Addr) != 0) error = 1;
        }
    } else {
        error = 1;
    }

    if (error) {
        ReturnErrorFlag(cmd < GB_DOWN_LOAD_CMD_MIN ? UP_LOAD_ERROR : DOWN_LOAD_ERROR);
    } else {
        reply[0] = GB_REPLY_HEAD_0;
        reply[1] = GB_REPLY_HEAD_1;
        reply[2] = cmd;
        reply[3] = (uint8_t)(dataLen >> 8);
        reply[4] = (uint8_t)dataLen;
        reply[5] = RESERVER_WORD;
        putb(0, (uint16_t)(GB_HEAD_LEN + dataLen), reply);
    }
}

void UartCls::ReturnErrorFlag(uint8_t s) {
    const uint8_t reply[5] = {GB_REPLY_HEAD_0, GB_REPLY_HEAD_1, s, 0x00,
                              (uint8_t)(GB_REPLY_HEAD_0 ^ GB_REPLY_HEAD_1 ^ s)};
    // Past the send queue, straight into the transmitter once no chunk is on the line.
    while (Txd0.Sending != 0) __NOP();
    for (uint8_t i = 0; i < sizeof(reply); i++) {
        USART_SendData(USART1, reply[i]);
        vTaskDelay(1);
    }
    Txd0.Length = 0;
}
