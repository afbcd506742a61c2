/* Firmware upload over the serial port: the "GIAP" frames of the service computer and the two firmware areas
 * of the NOR flash that a new image is stored in, 1024 bytes per packet. */
#pragma once
#include <stdint.h>

/* "GIAP" read as a little-endian word. */
#define IAP_HEAD_FLAG 0x50414947UL
#define IAP_HEAD_LEN 16
#define IAP_Firmware_Bag_LEN 1024
/* Packets of one image at most. */
#define IAP_Firmware_Bag_MAX 2048
#define IAP_File_MaxSize 1048576UL

/* The two firmware areas (pages of 256 bytes, sectors of 16 pages). */
#define IAP_Firmware1_Base_Page_Addr 0
#define IAP_Firmware1_Base_Sector_Addr 0
#define IAP_Firmware2_Base_Page_Addr 2048
#define IAP_Firmware2_Base_Sector_Addr 128
/* Pages of one packet, and packets that fit into each area: area 1 ends where area 2 begins, area 2 holds the
 * largest image. */
#define IAP_PAGES_PER_BAG (IAP_Firmware_Bag_LEN / 256)
#define IAP_Firmware1_Bag_MAX \
    ((IAP_Firmware2_Base_Page_Addr - IAP_Firmware1_Base_Page_Addr) / IAP_PAGES_PER_BAG)
#define IAP_Firmware2_Bag_MAX (IAP_File_MaxSize / IAP_Firmware_Bag_LEN)

/* The image field: area 1; every other accepted value up to IAP_IMAGE_MAX selects area 2. */
#define IAP_IMAGE_AREA1 0x31
#define IAP_IMAGE_MAX 0x32

/* Frame header; all fields little-endian, data bytes follow. */
typedef struct {
    uint32_t Head;      /* IAP_HEAD_FLAG */
    uint32_t SumCRC;    /* CalAddingSum32 from offset 8 to the end of the frame */
    uint8_t Cmd;        /* IAPCMD */
    uint8_t image;      /* firmware area */
    uint16_t BagNumber; /* packet number from 1 (0 is taken as 1) */
    uint16_t BagSum;    /* packets of the image */
    uint16_t DataLen;   /* data bytes after the header */
} IAPHAED;

typedef enum {
    iAP_CMD_HEAD_SHAPE1 = 0x31,
    iAP_CMD_HEAD_SHAPE2 = 0x32,
    iAP_CMD_SET_FIRMWARE = 0x33,
    iAP_CMD_GET_FIRMWARE = 0x34,
    iAP_CMD_CRE_FIRMWARE = 0x35,
} IAPCMD;

/* U0_Iap_Flag */
#define IAP_HAND_SHANE_STEP_1 1
#define IAP_HAND_SHANE_STEP_2 2
#define IAP_DOWN_LOAD 3

/* An upload that gets no frame for 10 s (UART task cycles of 10 ms) is abandoned with the restart that ends
 * a complete one. A working host is never silent that long: it sends each frame as soon as the answer to the
 * one before is in, and after a lost answer it waits its time-out (2 s by default) and 0.4 s more. */
#define IAP_IDLE_RESTART_CYCLES 1000

/* Bytes of the version text in a handshake reply. */
#define IAP_VERSION_REPLY_LEN 28
