/*
 * Erases, programs and reads the NOR flash in layers. The OnBus functions send one command and
 * expect the caller to hold the SPI lock; the plain calls wrap them in lock and unlock. The
 * Checked calls test the busy bit and send their command under one lock, then poll with the bus
 * free between looks. The WaitOK calls build on the plain ones, read back the result and share
 * tPage and tempFlagBuffer, which WaitOK_Busing guards. The SPI lock is released before calling
 * anything that takes it again.
 */
#include "DFF_25x00.h"

#include <string.h>

#include "FreeRTOS.h"
#include "SPI.h"
#include "UART.h"
#include "UserSys.h"
#include "task.h"

DFCls DFF;
// Zero until JugeModel has run. The operations here do not consult it, so keeping page, sector and
// block numbers within the chip is up to the caller.
DF_INFO Df;
uint8_t tempFlagBuffer[DF_BYTE_PER_SECTOR];

/* Reports of PageProgramWaitOK, in GBK. */
static const char* const kMsgStoredOk =
    "\xB1\xA3\xB4\xE6"
    "FLASH\xCA\xFD\xBE\xDD\xD5\xFD\xC8\xB7\r\n";  // 保存FLASH数据正确
static const char* const kMsgNotStored =
    "flash \xC3\xBB\xB1\xA3\xB4\xE6\xD5\xFD\xC8\xB7\r\n";  // flash 没保存正确
static const char* const kMsgSavingSector =                // 把当前扇区数据暂存在内存
    "\xB0\xD1\xB5\xB1\xC7\xB0\xC9\xC8\xC7\xF8\xCA\xFD\xBE\xDD\xD4\xDD\xB4\xE6\xD4\xDA\xC4\xDA\xB4\xE6\r\n";
static const char* const kMsgErasingSector =
    "\xB2\xC1\xB3\xFD\xB5\xB1\xC7\xB0\xC9\xC8\xC7\xF8\r\n";  // 擦除当前扇区
static const char* const kMsgRewritingSector =  // 使用已保存的内存数据重新写当前扇区
    "\xCA\xB9\xD3\xC3\xD2\xD1\xB1\xA3\xB4\xE6\xB5\xC4\xC4\xDA\xB4\xE6\xCA\xFD\xBE\xDD\xD6\xD8\xD0\xC2\xD0\xB4"
    "\xB5\xB1\xC7\xB0\xC9\xC8\xC7\xF8\r\n";
static const char* const kMsgRewriteWrong =  // 回写曾经保存在当前扇区数据有误
    "\xBB\xD8\xD0\xB4\xD4\xF8\xBE\xAD\xB1\xA3\xB4\xE6\xD4\xDA\xB5\xB1\xC7\xB0\xC9\xC8\xC7\xF8\xCA\xFD\xBE\xDD"
    "\xD3\xD0\xCE\xF3\r\n";
static const char* const kMsgWritingPage =  // 写当前页要保存的数据
    "\xD0\xB4\xB5\xB1\xC7\xB0\xD2\xB3\xD2\xAA\xB1\xA3\xB4\xE6\xB5\xC4\xCA\xFD\xBE\xDD\r\n";
// The literal is split before FLASH because a hex escape takes in every hex digit after it: the F
// would become part of the escape for the byte in front.
static const char* const kMsgRestoredOk =  // 重新保存FLASH数据正确
    "\xD6\xD8\xD0\xC2\xB1\xA3\xB4\xE6"
    "FLASH\xCA\xFD\xBE\xDD\xD5\xFD\xC8\xB7\r\n";
static const char* const kMsgRestoredWrong =  // 重新保存FLASH数据错误
    "\xD6\xD8\xD0\xC2\xB1\xA3\xB4\xE6"
    "FLASH\xCA\xFD\xBE\xDD\xB4\xED\xCE\xF3\r\n";
static const char* const kMsgGiveUp = "flash write error\r\n";

static uint8_t IsErased(const uint8_t* p, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) {
        if (p[i] != 0xFF) return 0;
    }
    return 1;
}

// 1 to 10 pass unchanged; 0, 11 and above become 3, so the retry loops run at least once and at
// most ten times.
static uint8_t NormalisedTimes(uint8_t Times) {
    return (Times == 0 || Times > 10) ? 3 : Times;
}

void DFCls::Init(void) {}

// A page number is the byte address divided by 256, so the low address byte is 0: page 0x1234 goes
// out as 0x12, 0x34, 0x00. Bits above the 16th are dropped.
void DFCls::SendPageAddress(uint32_t PageAddr) {
    SPI.WriteByte((uint8_t)(PageAddr >> 8));
    SPI.WriteByte((uint8_t)PageAddr);
    SPI.WriteByte(0x00);
}

/* Its own chip-select frame, then about 1 ms before the command that needs the latch. */
void DFCls::WriteEnable(void) {
    DF_CSEnable;
    SPI.WriteByte(DF_CMD_WRITE_ENABLE);
    DF_CSDisable;
    Sys.Delay_mS(1);
}

void DFCls::ReadJEDEC_ID(uint8_t* pID) {
    DF_CSEnable;
    SPI.WriteByte(DF_CMD_JEDEC_ID);
    pID[0] = SPI.ReadByte();
    pID[1] = SPI.ReadByte();
    pID[2] = SPI.ReadByte();
    DF_CSDisable;
}

uint32_t DFCls::JugeModel(uint8_t* pMID) {
    (void)pMID;
    uint8_t id[3];
    ReadJEDEC_ID(id);
    Df.Model = ((uint32_t)id[0] << 16) | ((uint32_t)id[1] << 8) | id[2];
    uint32_t bytes = DF_DEFAULT_TOTAL_BYTE;
    // Code 0x15 gives 1 << 21 = 2 MiB: 8192 pages, 512 sectors, 32 blocks. Codes 0x19 to 0x1F
    // count as 0x18, 16 MiB, the reach of three address bytes. Outside 0x10 to 0x1F the default
    // size stays.
    if (id[2] >= DF_CAPACITY_CODE_MIN && id[2] <= DF_CAPACITY_CODE_MAX)
        bytes = 1UL << (id[2] < DF_CAPACITY_CODE_ADDRESSABLE ? id[2] : DF_CAPACITY_CODE_ADDRESSABLE);
    Df.TotalByte = bytes;
    Df.TotalPage = bytes / DF_BYTE_PER_PAGE;
    Df.TotalSector = bytes / DF_BYTE_PER_SECTOR;
    Df.TotalBlock = bytes / (DF_BYTE_PER_PAGE * DF_PAGE_PER_BLOCK);
    /* Model as it lies in memory on the chip (little-endian). */
    const uint8_t model[4] = {id[2], id[1], id[0], 0x00};
    Uart.puts("Flash Test Data:");
    Uart.putb(0, sizeof model, model);
    Uart.puts("\r\n");
    return 0;
}

uint8_t DFCls::StatusOnBus(void) {
    DF_CSEnable;
    SPI.WriteByte(DF_CMD_READ_STATUS_REG);
    uint8_t s = SPI.ReadByte();
    DF_CSDisable;
    return s;
}

uint8_t DFCls::ReadStatusRegister(void) {
    SPI.Lock();
    uint8_t s = StatusOnBus();
    SPI.Unlock();
    return s;
}

void DFCls::WriteStatusRegister(uint8_t s) {
    DF_CSEnable;
    SPI.WriteByte(DF_CMD_WRITE_STATUS_REG);
    SPI.WriteByte(s);
    DF_CSDisable;
}

void DFCls::SectorEraseOnBus(uint32_t SectorAddr) {
    WriteEnable();
    DF_CSEnable;
    SPI.WriteByte(DF_CMD_SECTOR_ERASE);
    // The byte address is the sector number times 4096, so its upper 12 bits are the sector
    // number: sector 0x1FF goes out as 0x1F, 0xF0, 0x00, which is address 0x1FF000.
    SPI.WriteByte((uint8_t)(SectorAddr >> 4));
    SPI.WriteByte((uint8_t)(SectorAddr << 4));
    SPI.WriteByte(0x00);
    DF_CSDisable;
}

uint8_t DFCls::SectorErase(uint32_t SectorAddr) {
    SPI.Lock();
    SectorEraseOnBus(SectorAddr);
    SPI.Unlock();
    return 0;
}

void DFCls::BlockEraseOnBus(uint32_t BlockAddr) {
    WriteEnable();
    DF_CSEnable;
    SPI.WriteByte(DF_CMD_BLOCK_ERASE);
    // A block is 64 KiB, so its number is the top address byte: block 5 starts at 0x050000.
    SPI.WriteByte((uint8_t)BlockAddr);
    SPI.WriteByte(0x00);
    SPI.WriteByte(0x00);
    DF_CSDisable;
}

uint8_t DFCls::BlockErase(uint32_t BlockAddr) {
    SPI.Lock();
    BlockEraseOnBus(BlockAddr);
    SPI.Unlock();
    return 0;
}

// Returns as soon as the command is sent, while the chip is still erasing; the caller has to wait
// before the next command.
uint8_t DFCls::ChipErase(void) {
    SPI.Lock();
    WriteEnable();
    DF_CSEnable;
    SPI.WriteByte(DF_CMD_CHIP_ERASE);
    DF_CSDisable;
    SPI.Unlock();
    return 0;
}

void DFCls::PageReadOnBus(uint32_t PageAddr, uint8_t* pData) {
    DF_CSEnable;
    SPI.WriteByte(DF_CMD_READ_DATA);
    SendPageAddress(PageAddr);
    for (uint16_t i = 0; i < DF_BYTE_PER_PAGE; i++) pData[i] = SPI.ReadByte();
    DF_CSDisable;
}

uint8_t DFCls::PageRead(uint32_t PageAddr, uint8_t* pData) {
    SPI.Lock();
    PageReadOnBus(PageAddr, pData);
    SPI.Unlock();
    return 0;
}

// Programming only turns 1 bits into 0, so the page must be erased first unless the new data
// merely clears bits. Starting at offset 0, the 256 bytes fill the page exactly and do not wrap
// round to its start.
void DFCls::PageProgramOnBus(uint32_t PageAddr, const uint8_t* pData) {
    WriteEnable();
    DF_CSEnable;
    SPI.WriteByte(DF_CMD_PAGE_PROGRAM);
    SendPageAddress(PageAddr);
    for (uint16_t i = 0; i < DF_BYTE_PER_PAGE; i++) SPI.WriteByte(pData[i]);
    DF_CSDisable;
}

uint8_t DFCls::PageProgram(uint32_t PageAddr, const uint8_t* pData) {
    SPI.Lock();
    PageProgramOnBus(PageAddr, pData);
    SPI.Unlock();
    return 0;
}

uint8_t DFCls::WaitDFFok(uint16_t waittime) {
    for (uint16_t i = 0; i < waittime; i++) {
        // The bus is taken for one status read at a time, so other users of SPI can work between
        // polls. With waittime 0 the chip is not looked at and the result is 1.
        if ((ReadStatusRegister() & DF_STATUS_BUSY) == 0) return 0;
        vTaskDelay(1);
    }
    return 1;
}

uint8_t DFCls::LockWhenReady(uint16_t waittime) {
    for (uint16_t i = 0; i < waittime; i++) {
        SPI.Lock();
        // Returns with the bus still locked: the command that follows must go out under this same
        // lock, and the caller must release it. Unlocking first would let another task start an
        // operation after the busy bit was seen clear.
        if ((StatusOnBus() & DF_STATUS_BUSY) == 0) return 0;
        SPI.Unlock();
        vTaskDelay(1);
    }
    return 1;
}

/* An erase keeps the chip busy for tens of milliseconds at least: one that is not busy right after its
 * command was not taken (a protected block, a missing write enable). */
uint8_t DFCls::EraseOutcome(uint16_t waittime) {
    // Read before the lock is released, so the busy bit seen here belongs to the erase just sent
    // and not to another caller's command.
    uint8_t started = (StatusOnBus() & DF_STATUS_BUSY) != 0;
    SPI.Unlock();
    if (!started) return 1;
    return WaitDFFok(waittime);
}

uint8_t DFCls::SectorEraseChecked(uint32_t SectorAddr) {
    if (LockWhenReady(DF_WAIT_READY) != 0) return 1;
    SectorEraseOnBus(SectorAddr);
    // EraseOutcome releases the bus that LockWhenReady took.
    return EraseOutcome(DF_WAIT_SECTOR_ERASE);
}

uint8_t DFCls::BlockEraseChecked(uint32_t BlockAddr) {
    if (LockWhenReady(DF_WAIT_READY) != 0) return 1;
    BlockEraseOnBus(BlockAddr);
    return EraseOutcome(DF_WAIT_BLOCK_ERASE);
}

uint8_t DFCls::PageProgramChecked(uint32_t PageAddr, const uint8_t* pData) {
    if (LockWhenReady(DF_WAIT_READY) != 0) return 1;
    PageProgramOnBus(PageAddr, pData);
    // WaitDFFok and PageCompare take the bus themselves, so it is given back first.
    SPI.Unlock();
    if (WaitDFFok(DF_WAIT_PAGE_PROGRAM) != 0) return 1;
    return PageCompare(PageAddr, pData);
}

uint8_t DFCls::PageReadChecked(uint32_t PageAddr, uint8_t* pData) {
    if (LockWhenReady(DF_WAIT_READY) != 0) return 1;
    PageReadOnBus(PageAddr, pData);
    SPI.Unlock();
    return 0;
}

uint8_t DFCls::PageCompare(uint32_t PageAddr, const uint8_t* pData) {
    if (LockWhenReady(DF_WAIT_READY) != 0) return 1;
    uint8_t differs = 0;
    DF_CSEnable;
    SPI.WriteByte(DF_CMD_READ_DATA);
    SendPageAddress(PageAddr);
    // Differences are gathered without leaving early, so the frame always clocks the whole page;
    // one differing byte is enough to make the result 1.
    for (uint16_t i = 0; i < DF_BYTE_PER_PAGE; i++) differs |= (uint8_t)(SPI.ReadByte() != pData[i]);
    DF_CSDisable;
    SPI.Unlock();
    return differs;
}

uint8_t DFCls::SomeBlockErase(uint32_t BlockAddr, uint16_t BlockLen) {
    for (uint16_t i = 0; i < BlockLen; i++) {
        // This wait also covers the previous block, should its erase outlast the 200 polls behind
        // it.
        WaitDFFok(500);
        BlockErase(BlockAddr + i);
        WaitDFFok(200);
    }
    return 0;
}

// Uses tPage for the check, so the caller must hold WaitOK_Busing.
uint8_t DFCls::EraseSectorVerified(uint32_t SectorAddr, uint8_t Times) {
    Times = NormalisedTimes(Times);
    for (uint8_t attempt = 0; attempt < Times; attempt++) {
        WaitDFFok(100);
        SectorErase(SectorAddr);
        WaitDFFok(100);
        uint8_t erased = 1;
        // Stops at the first page that is not all 0xFF and spends the next attempt on a new erase.
        // Sector 511 covers pages 8176 to 8191.
        for (uint32_t j = 0; j < DF_PAGE_PER_SECTOR && erased; j++) {
            PageRead(SectorAddr * DF_PAGE_PER_SECTOR + j, tPage);
            erased = IsErased(tPage, DF_BYTE_PER_PAGE);
        }
        if (erased) return 0;
    }
    return 1;
}

uint8_t DFCls::SectorEraseWaitOK(uint32_t SectorAddr, uint8_t Times) {
    TakeByteLock(&WaitOK_Busing);
    uint8_t result = EraseSectorVerified(SectorAddr, Times);
    WaitOK_Busing = 0;
    return result;
}

// pSrc must not point into tPage: the read-back would overwrite it and the comparison would then
// match whatever the chip holds.
uint8_t DFCls::ProgramAndCompare(uint32_t PageAddr, const uint8_t* pSrc) {
    PageProgram(PageAddr, pSrc);
    WaitDFFok(10);
    PageRead(PageAddr, tPage);
    return memcmp(tPage, pSrc, DF_BYTE_PER_PAGE) == 0 ? 0 : 1;
}

/* A page that does not read back as written is rewritten by erasing its sector. Every other page of the
 * sector, in front of and behind the target, is kept aside first and written back after the erase, all of
 * them even if one fails to come back, so the repair loses nothing it can keep. The lock stays taken through
 * the erase, so no other verified operation can use tempFlagBuffer meanwhile. */
uint8_t DFCls::PageProgramWaitOK(uint32_t PageAddr, const uint8_t* pSrc, uint8_t Times) {
    TakeByteLock(&WaitOK_Busing);
    Times = NormalisedTimes(Times);

    // Tried without an erase first, which is enough when the page is erased or the data only
    // clears bits; this spares the sector an erase cycle.
    if (ProgramAndCompare(PageAddr, pSrc) == 0) {
        WaitOK_Busing = 0;
        Uart.puts(kMsgStoredOk);
        return 0;
    }

    Uart.puts(kMsgNotStored);
    Uart.puts(kMsgSavingSector);
    // Page 8179 gives sector 511, first page 8176 and target 3.
    const uint32_t sector = PageAddr / DF_PAGE_PER_SECTOR;
    const uint32_t firstPage = sector * DF_PAGE_PER_SECTOR;
    const uint32_t target = PageAddr % DF_PAGE_PER_SECTOR;
    // Clears the whole buffer, so pSrc must not point into it. The target's slot stays 0xFF and is
    // skipped when the pages are written back.
    memset(tempFlagBuffer, 0xFF, sizeof tempFlagBuffer);
    for (uint32_t j = 0; j < DF_PAGE_PER_SECTOR; j++) {
        if (j != target) PageRead(firstPage + j, &tempFlagBuffer[j * DF_BYTE_PER_PAGE]);
    }

    for (uint8_t attempt = 0; attempt < Times; attempt++) {
        Uart.puts(kMsgErasingSector);
        // Calls the inner loop and not SectorEraseWaitOK, which would wait for the WaitOK_Busing
        // held here. A failed erase uses up one attempt; the kept pages stay in memory for the
        // next.
        if (EraseSectorVerified(sector, 10) != 0) continue;

        Uart.puts(kMsgRewritingSector);
        uint8_t restoreFailed = 0;
        for (uint32_t j = 0; j < DF_PAGE_PER_SECTOR; j++) {
            const uint8_t* saved = &tempFlagBuffer[j * DF_BYTE_PER_PAGE];
            /* An erased page is already what it was. */
            if (j == target || IsErased(saved, DF_BYTE_PER_PAGE)) continue;
            /* A page that does not come back is reported once; the pages after it are still restored. */
            if (ProgramAndCompare(firstPage + j, saved) != 0 && !restoreFailed) {
                restoreFailed = 1;
                Uart.puts(kMsgRewriteWrong);
            }
        }

        Uart.puts(kMsgWritingPage);
        // Only the target page decides the result: a neighbour that failed to come back has been
        // reported but does not cause another attempt.
        if (ProgramAndCompare(PageAddr, pSrc) == 0) {
            Uart.puts(kMsgRestoredOk);
            WaitOK_Busing = 0;
            return 0;
        }
        Uart.puts(kMsgRestoredWrong);
    }

    WaitOK_Busing = 0;
    Uart.puts(kMsgGiveUp);
    return 1;
}
