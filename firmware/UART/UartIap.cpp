// Firmware upload: a new image arrives in "GIAP" frames after a two-step handshake and is stored, 1024 bytes
// per packet, in one of the two firmware areas of the NOR flash; the unit restarts after the last packet.
// Packets of area 1 can be read back. Everything runs in the UART task.
#include <string.h>

#include "Algol.h"
#include "DFF_25x00.h"
#include "FreeRTOS.h"
#include "UART.h"
#include "UserGlobals.h"
#include "UserSys.h"
#include "gui_app.h"
#include "stm32f4xx.h"
#include "task.h"

/* Header + data of the longest reply built here (the handshake's 44 bytes). */
#define IAP_REPLY_BUFFER_LEN 272
/* The sum starts behind the head flag and the sum itself. */
#define IAP_SUM_OFFSET 8
/* The version text is at most 48 characters and its terminating zero. */
#define IAP_VERSION_TEXT_LEN 49
#define IAP_REPLY_OK_ER_LEN 2
/* Waits in ticks (1 ms): before the port is set up again after the first handshake, before the restart, and
 * after a read-back reply has started. */
#define IAP_REINIT_DELAY 10
#define IAP_RESTART_DELAY 10
#define IAP_READBACK_DELAY 20

/* UART task cycles since the last upload frame while an upload is in progress. */
static uint16_t IapIdleCycles;

/* A page of a short packet's end: its data, then the erased pattern, which programs nothing. */
static uint8_t IapPadPage[DF_BYTE_PER_PAGE];

/* First page of a packet: packet 0 is taken as 1. */
static uint32_t IapBagPage(uint32_t BasePage, uint16_t BagNumber) {
    uint32_t bag = BagNumber == 0 ? 1 : BagNumber;
    return BasePage + IAP_PAGES_PER_BAG * (bag - 1);
}

/* 1 when the packet lies inside an area of BagMax packets. */
static uint8_t IapBagInArea(uint16_t BagNumber, uint32_t BagMax) {
    return BagNumber <= BagMax;
}

void UartCls::QueueIapReply(uint8_t* Reply, const IAPHAED* Request, uint16_t DataLen) {
    memcpy(Reply, Request, IAP_HEAD_LEN);
    uint16_t length = (uint16_t)(IAP_HEAD_LEN + DataLen);
    uint32_t sum = CalAddingSum32((uint32_t)(length - IAP_SUM_OFFSET), &Reply[IAP_SUM_OFFSET]);
    memcpy(&Reply[4], &sum, sizeof(sum));
    putb(0, length, Reply);
}

void UartCls::IapRestart(void) {
    FlushSendQueue();
    vTaskDelay(IAP_RESTART_DELAY);
    WaitTransmitterIdle();
    NVIC_SystemReset();
}

// An upload the host gave up on would keep the unit in it (the keyboard asleep, the upload screen up) until
// its battery is taken out: after IAP_IDLE_RESTART_CYCLES without an upload frame it ends as a complete one
// does. What was stored stays as it is.
void UartCls::IapWatchIdle(void) {
    if (U0_Iap_Flag == 0) {
        IapIdleCycles = 0;
        return;
    }
    IapIdleCycles = (uint16_t)(IapIdleCycles + 1);
    if (IapIdleCycles >= IAP_IDLE_RESTART_CYCLES) IapRestart();
}

void UartCls::IAPprocess(void) {
    uint8_t reply[IAP_REPLY_BUFFER_LEN];
    uint8_t* replyData = &reply[IAP_HEAD_LEN];
    memset(reply, 0, sizeof(reply));
    IapIdleCycles = 0;

    // A frame shorter than the header must not echo the previous frame's bytes: the missing ones are zeros,
    // and it fails the sum below.
    const uint16_t received = Rec0.Counter;
    IAPHAED head;
    memset(&head, 0, sizeof(head));
    memcpy(&head, Rec0.Buffer, received < IAP_HEAD_LEN ? received : IAP_HEAD_LEN);

    // The sum covers only bytes of this frame, so never more than the receive buffer.
    uint16_t replyLen = 0;
    uint8_t accepted = 0;
    uint8_t sumOk =
        received >= IAP_HEAD_LEN && head.DataLen <= received - IAP_HEAD_LEN &&
        CalAddingSum32((uint32_t)head.DataLen + IAP_SUM_OFFSET, &Rec0.Buffer[IAP_SUM_OFFSET]) == head.SumCRC;

    if (sumOk && (head.Cmd == iAP_CMD_HEAD_SHAPE1 || head.Cmd == iAP_CMD_HEAD_SHAPE2)) {
        DispForIAP();
        if (U0_Iap_Flag == 0 && head.Cmd == iAP_CMD_HEAD_SHAPE1) {
            U0_Iap_Flag = IAP_HAND_SHANE_STEP_1;
            accepted = 1;
        } else if (U0_Iap_Flag == IAP_HAND_SHANE_STEP_1 || U0_Iap_Flag == IAP_HAND_SHANE_STEP_2) {
            U0_Iap_Flag = IAP_HAND_SHANE_STEP_2;
            accepted = 1;
        }
        if (accepted) {
            char version[IAP_VERSION_TEXT_LEN];
            memset(version, 0, sizeof(version));
            Sys.GetVersion(version);
            memcpy(replyData, version, IAP_VERSION_REPLY_LEN);
            replyLen = IAP_VERSION_REPLY_LEN;
        }
    } else if (sumOk && head.Cmd == iAP_CMD_SET_FIRMWARE) {
        if (Iap_Save_Firmware(&head) == 0) {
            memcpy(replyData, "OK", IAP_REPLY_OK_ER_LEN);
            replyLen = IAP_REPLY_OK_ER_LEN;
            accepted = 1;
            if (head.BagNumber == head.BagSum) {
                // The last packet: the "OK" goes out whole, then the unit restarts.
                QueueIapReply(reply, &head, replyLen);
                IapRestart();
            }
            U0_Iap_Flag = IAP_DOWN_LOAD;
        }
    } else if (sumOk && head.Cmd == iAP_CMD_GET_FIRMWARE) {
        if (Iap_UpLoad_Firmware(&head) == 0) return;  // it queued its own reply
    }

    if (!accepted) {
        memcpy(replyData, "ER", IAP_REPLY_OK_ER_LEN);
        replyLen = IAP_REPLY_OK_ER_LEN;
    }
    QueueIapReply(reply, &head, replyLen);

    // After the first handshake the port is set up afresh at the upload's rate, once the reply has gone.
    if (head.Cmd == iAP_CMD_HEAD_SHAPE1 && U0_Iap_Flag == IAP_HAND_SHANE_STEP_1) {
        FlushSendQueue();
        vTaskDelay(IAP_REINIT_DELAY);
        WaitTransmitterIdle();
        Init(UART0_BPS_IAP);
    }
}

uint8_t UartCls::Iap_Save_Firmware(const IAPHAED* Iapdata) {
    if (Iapdata->BagSum > IAP_Firmware_Bag_MAX || Iapdata->DataLen > IAP_Firmware_Bag_LEN ||
        Iapdata->image > IAP_IMAGE_MAX)
        return 1;
    if (U0_Iap_Flag != IAP_HAND_SHANE_STEP_2 && U0_Iap_Flag != IAP_DOWN_LOAD) return 1;

    uint32_t page;
    if (Iapdata->image == IAP_IMAGE_AREA1) {
        if (!IapBagInArea(Iapdata->BagNumber, IAP_Firmware1_Bag_MAX)) return 1;
        page = IapBagPage(IAP_Firmware1_Base_Page_Addr, Iapdata->BagNumber);
    } else {
        if (!IapBagInArea(Iapdata->BagNumber, IAP_Firmware2_Bag_MAX)) return 1;
        page = IapBagPage(IAP_Firmware2_Base_Page_Addr, Iapdata->BagNumber);
    }
    // A smaller chip than the areas were laid out for ends inside them.
    if (page + IAP_PAGES_PER_BAG > Df.TotalPage) return 1;

    // A packet that starts a sector clears it for itself and the three packets after it.
    if (page % DF_PAGE_PER_SECTOR == 0 && DFF.SectorEraseChecked(page / DF_PAGE_PER_SECTOR) != 0) return 1;

    // Four whole pages are programmed, each read back. Behind a shorter packet's data they get the erased
    // pattern instead of whatever the buffer holds there (the next frame may be arriving into it).
    const uint8_t* data = &Rec0.Buffer[IAP_HEAD_LEN];
    for (uint16_t i = 0; i < IAP_PAGES_PER_BAG; i++) {
        const uint16_t start = (uint16_t)(DF_BYTE_PER_PAGE * i);
        const uint8_t* src = &data[start];
        if (start + DF_BYTE_PER_PAGE > Iapdata->DataLen) {
            const uint16_t kept = Iapdata->DataLen > start ? (uint16_t)(Iapdata->DataLen - start) : 0;
            memcpy(IapPadPage, src, kept);
            memset(&IapPadPage[kept], 0xFF, (size_t)(DF_BYTE_PER_PAGE - kept));
            src = IapPadPage;
        }
        if (DFF.PageProgramChecked(page + i, src) != 0) return 1;
    }
    return 0;
}

uint8_t UartCls::Iap_UpLoad_Firmware(IAPHAED* Iapdata) {
    if (Iapdata->BagSum > IAP_Firmware_Bag_MAX || Iapdata->DataLen > IAP_Firmware_Bag_LEN) return 1;
    // Always from area 1, and never beyond it.
    if (!IapBagInArea(Iapdata->BagNumber, IAP_Firmware1_Bag_MAX)) return 1;
    uint32_t page = IapBagPage(IAP_Firmware1_Base_Page_Addr, Iapdata->BagNumber);

    // The reply is read straight into the send queue, behind room for its header; a chip that stays busy
    // gives no data.
    TakeEmptySendQueue();
    uint8_t* frame = SendAlig.Buffer;
    for (uint8_t i = 0; i < IAP_PAGES_PER_BAG; i++) {
        if (DFF.PageReadChecked(page + i, &frame[IAP_HEAD_LEN + DF_BYTE_PER_PAGE * i]) != 0) {
            ReleaseSendQueue();
            return 1;
        }
    }
    Iapdata->DataLen = IAP_Firmware_Bag_LEN;
    memcpy(frame, Iapdata, IAP_HEAD_LEN);
    uint32_t sum =
        CalAddingSum32(IAP_HEAD_LEN - IAP_SUM_OFFSET + IAP_Firmware_Bag_LEN, &frame[IAP_SUM_OFFSET]);
    memcpy(&frame[4], &sum, sizeof(sum));
    SendAlig.Length = IAP_HEAD_LEN + IAP_Firmware_Bag_LEN;
    ReleaseSendQueue();

    PopAlignmentSend();  // 1024 bytes now, the last 16 on the UART task's next pass
    vTaskDelay(IAP_READBACK_DELAY);
    return 0;
}
