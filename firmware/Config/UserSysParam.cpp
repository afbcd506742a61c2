// The parameter record: the settings that survive a power cycle, in the first page of NOR flash sector
// SAVE_FLASH_SECTOR. Each byte value is stored with copies and accepted only when its first two copies agree
// and are not the erased value; otherwise that value alone takes its default.
//
//   0..1   ScreenStatus (loaded as SaveScreenStatus)   16..19 ByDay
//   2..3   PreScreenStatus                             32, 36 TotalSystemSecondCnt (uint32, little-endian)
//   4..7   PowerOffMode                                40     0xAAAA5555
//   8..11  FlashModeDIY1                               44     0x5A5A7FFE
//   12..15 FlashModeDIY2                               rest   reserved, saved as 0xFF
//
// The two validity marks seal the record: a page with neither mark is no record, and every value takes its
// default. A save is ordered so that the supply may fail at any moment of it: the old record loses its marks
// before its sector is erased (a half-erased page then never counts), and the new values are programmed
// before the marks (a half-programmed page never counts either). Records of earlier firmware, written with
// their marks in one program, read as before.
#include <string.h>

#include "DFF_25x00.h"
#include "FreeRTOS.h"
#include "UART.h"
#include "UserGlobals.h"
#include "UserSys.h"
#include "task.h"

#define PARAM_MARK1 0xAAAA5555UL
#define PARAM_MARK2 0x5A5A7FFEUL

static uint32_t GetWord(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static void PutWord(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

/* The value at `at` when it equals its copy at at + 1 and the byte at `checked` is not erased. */
static uint8_t Accepted(const uint8_t* rec, unsigned at, unsigned checked, uint8_t fallback) {
    return (rec[at] == rec[at + 1] && rec[checked] != 0xFF) ? rec[at] : fallback;
}

static uint8_t Sealed(const uint8_t* rec) {
    return (GetWord(&rec[40]) == PARAM_MARK1 || GetWord(&rec[44]) == PARAM_MARK2) ? 1 : 0;
}

void SystemCls::ReadParameterFromNorFlash(void) {
    uint8_t buffer[264];

    DFF.PageRead(SAVE_FLASH_PAGE, buffer);
    if (Sealed(buffer)) {
        SaveScreenStatus = Accepted(buffer, 0, 1, 8);
        PreScreenStatus = Accepted(buffer, 2, 2, 2);
        PowerOffMode = Accepted(buffer, 4, 5, 0);
        FlashModeDIY1 = Accepted(buffer, 8, 9, 0);
        FlashModeDIY2 = Accepted(buffer, 12, 13, 0);
        ByDay = Accepted(buffer, 16, 16, 0);
        TotalSystemSecondCnt = GetWord(&buffer[32]);
    } else {
        SaveScreenStatus = 8;
        PreScreenStatus = 2;
        PowerOffMode = 0;
        FlashModeDIY1 = 0;
        FlashModeDIY2 = 0;
        ByDay = 0;
        TotalSystemSecondCnt = 0;
    }

    Uart.puts("\nLoad paremeter Test Data:");
    Uart.putb(0, DF_BYTE_PER_PAGE, buffer);
    Uart.puts("\r\n");

    DFF.PageRead(1, buffer);
    Uart.puts("\nFlash page 1 Test Data:");
    Uart.putb(0, DF_BYTE_PER_PAGE, buffer);
    Uart.puts("\r\n");
}

/* Built in static memory: the saver runs in the keyboard task, whose stack is small. */
static uint8_t ParamImage[DF_BYTE_PER_PAGE];

/* The stored record loses its marks (programming can only clear bits, so the rest of the page stays as it
 * is). An erased or unsealed page has nothing to lose. */
static void UnsealStoredRecord(void) {
    DFF.PageRead(SAVE_FLASH_PAGE, ParamImage);
    if (!Sealed(ParamImage)) return;
    PutWord(&ParamImage[40], 0);
    PutWord(&ParamImage[44], 0);
    DFF.PageProgramWaitOK(SAVE_FLASH_PAGE, ParamImage, 3);
}

void SystemCls::WriteParameterToNorFlash(void) {
    UnsealStoredRecord();
    DFF.SectorEraseWaitOK(SAVE_FLASH_SECTOR, 5);
    vTaskDelay(50);

    memset(ParamImage, 0xFF, sizeof ParamImage);
    memset(&ParamImage[0], ScreenStatus, 2);
    memset(&ParamImage[2], PreScreenStatus, 2);
    memset(&ParamImage[4], PowerOffMode, 4);
    memset(&ParamImage[8], FlashModeDIY1, 4);
    memset(&ParamImage[12], FlashModeDIY2, 4);
    memset(&ParamImage[16], ByDay, 4);
    const uint32_t seconds = TotalSystemSecondCnt;
    PutWord(&ParamImage[32], seconds);
    PutWord(&ParamImage[36], seconds);
    DFF.PageProgramWaitOK(SAVE_FLASH_PAGE, ParamImage, 3);

    /* Programming the same values again leaves them as they are and adds the marks. */
    PutWord(&ParamImage[40], PARAM_MARK1);
    PutWord(&ParamImage[44], PARAM_MARK2);
    DFF.PageProgramWaitOK(SAVE_FLASH_PAGE, ParamImage, 3);
}
