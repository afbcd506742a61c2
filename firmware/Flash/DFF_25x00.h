/* Driver of the 25-series serial NOR flash on SPI1 (chip select PB7): 256-byte pages, 4 KiB sectors, 64 KiB
 * blocks, 24-bit byte addresses sent high byte first. The interface speaks in page, sector and block numbers.
 * The plain operations send one command and do not wait for the chip; WaitDFFok polls its busy bit. The two
 * verified operations erase or program, read back, and repair. */
#pragma once
#include <stdint.h>

#define DF_BYTE_PER_PAGE 256
#define DF_PAGE_PER_SECTOR 16
#define DF_PAGE_PER_BLOCK 256
#define DF_SECTOR_PER_BLOCK (DF_PAGE_PER_BLOCK / DF_PAGE_PER_SECTOR)
#define DF_BYTE_PER_SECTOR (DF_BYTE_PER_PAGE * DF_PAGE_PER_SECTOR)
#define DF_FIRST_PAGE 0
#define DF_FIRST_SECTOR 0

typedef enum {
    DF_CMD_WRITE_ENABLE = 0x06,
    DF_CMD_WRITE_DISABLE = 0x04,
    DF_CMD_READ_STATUS_REG = 0x05,
    DF_CMD_WRITE_STATUS_REG = 0x01,
    DF_CMD_READ_DATA = 0x03,
    DF_CMD_FAST_READ = 0x0B,
    DF_CMD_FAST_READ_2PIN = 0x3B,
    DF_CMD_PAGE_PROGRAM = 0x02,
    DF_CMD_SECTOR_ERASE = 0x20,
    DF_CMD_BLOCK_ERASE = 0xD8,
    DF_CMD_CHIP_ERASE = 0xC7,
    DF_CMD_POWER_DOWN = 0xB9,
    DF_CMD_READ_PARA_PAGE = 0x53,
    DF_CMD_FAST_READ_PARA_PAGE = 0x5B,
    DF_CMD_PROGRAM_PARA_PAGE = 0x52,
    DF_CMD_ERASE_PARA_PAGE = 0xD5,
    DF_CMD_RELEASE_POWER_DOWN = 0xAB,
    DF_CMD_MANUFACTURE_ID = 0x90,
    DF_CMD_JEDEC_ID = 0x9F,
} DF_CMD;

/* Status register bit 0: an erase or program is in progress. */
#define DF_STATUS_BUSY 0x01

/* The capacity byte of the identity is log2 of the chip's size in bytes. Three address bytes reach the first
 * 16 MiB; a byte that reads as no size at all (no chip answering, another maker's coding) leaves the size
 * the firmware's own layout needs (the parameter record in the last sectors of 2 MiB). */
#define DF_CAPACITY_CODE_MIN 0x10
#define DF_CAPACITY_CODE_ADDRESSABLE 0x18
#define DF_CAPACITY_CODE_MAX 0x1F
#define DF_DEFAULT_TOTAL_BYTE 0x200000UL

/* Waits for the chip, in ticks (1 ms), at most the 25-series parts' longest times: before a command, for
 * an operation of another caller to end (a sector erase, 400 ms); then for the command's own operation. The
 * longest, a block erase and the wait in front of it, stays well inside the watchdog's 4 s. */
#define DF_WAIT_READY 500
#define DF_WAIT_PAGE_PROGRAM 20
#define DF_WAIT_SECTOR_ERASE 500
#define DF_WAIT_BLOCK_ERASE 2000

/* The chip's identity (manufacturer << 16 | memory type << 8 | capacity) and its size as the capacity byte
 * gives it. */
typedef struct {
    uint32_t TotalByte;
    uint32_t TotalPage;
    uint32_t TotalSector;
    uint32_t TotalBlock;
    uint32_t Model;
} DF_INFO;
typedef DF_INFO* pDF_INFO;

class DFCls {
  public:
    /* 1 while a verified operation runs; tPage and tempFlagBuffer belong to it. */
    volatile uint8_t WaitOK_Busing;
    /* Read-back page of the verified operations. */
    uint8_t tPage[260];

    /* Nothing to do: the chip needs no set-up beyond the bus. */
    void Init(void);
    /* 0x9F: manufacturer, memory type, capacity into pID[0..2]. */
    void ReadJEDEC_ID(uint8_t* pID);
    /* Reads the identity into Df.Model, the sizes from it into Df, and reports it on the serial port; always
     * 0. */
    uint32_t JugeModel(uint8_t* pMID);
    uint8_t ReadStatusRegister(void);
    void WriteStatusRegister(uint8_t s);

    uint8_t SectorErase(uint32_t SectorAddr);
    uint8_t BlockErase(uint32_t BlockAddr);
    uint8_t ChipErase(void);
    /* Exactly one page of DF_BYTE_PER_PAGE bytes. */
    uint8_t PageRead(uint32_t PageAddr, uint8_t* pData);
    uint8_t PageProgram(uint32_t PageAddr, const uint8_t* pData);

    /* Up to waittime status reads one tick apart: 0 when the chip is ready, 1 when it stayed busy. */
    uint8_t WaitDFFok(uint16_t waittime);

    /* The plain operations for callers that must know the outcome: each waits until the chip is ready
     * (DF_WAIT_READY) and sends its command while still owning the bus, so that no other caller's command
     * comes between; then waits for the chip to finish. 0 done; 1 the chip stayed busy before (nothing was
     * sent) or after, or did not start an erase. A program is read back as well: 1 when the page does not
     * hold pData. A read returns 1, pData untouched, when the chip stayed busy. */
    uint8_t SectorEraseChecked(uint32_t SectorAddr);
    uint8_t BlockEraseChecked(uint32_t BlockAddr);
    uint8_t PageProgramChecked(uint32_t PageAddr, const uint8_t* pData);
    uint8_t PageReadChecked(uint32_t PageAddr, uint8_t* pData);
    /* Reads the page once the chip is ready and compares it with pData on the way, without a buffer: 0 the
     * same, 1 different or the chip stayed busy. */
    uint8_t PageCompare(uint32_t PageAddr, const uint8_t* pData);
    uint8_t SomeBlockErase(uint32_t BlockAddr, uint16_t BlockLen);

    /* Erase and check that every byte reads 0xFF, up to Times attempts (0 or above 10: 3). 0 erased, 1
     * failed. */
    uint8_t SectorEraseWaitOK(uint32_t SectorAddr, uint8_t Times);
    /* Program and read back; on a difference rebuild the sector, up to Times attempts (0 or above 10: 3).
     * 0 written, 1 failed. */
    uint8_t PageProgramWaitOK(uint32_t PageAddr, const uint8_t* pSrc, uint8_t Times);

  private:
    void WriteEnable(void);
    void SendPageAddress(uint32_t PageAddr);
    /* The commands themselves, for callers that own the bus. */
    uint8_t StatusOnBus(void);
    void SectorEraseOnBus(uint32_t SectorAddr);
    void BlockEraseOnBus(uint32_t BlockAddr);
    void PageReadOnBus(uint32_t PageAddr, uint8_t* pData);
    void PageProgramOnBus(uint32_t PageAddr, const uint8_t* pData);
    /* Takes the bus once the chip is ready, up to waittime looks one tick apart: 0 ready with the bus taken,
     * 1 still busy (bus free). */
    uint8_t LockWhenReady(uint16_t waittime);
    /* After an erase command on the owned bus: releases the bus and waits the erase out. 0 when the chip
     * started it and finished in time. */
    uint8_t EraseOutcome(uint16_t waittime);
    /* The erase-and-check loop, for callers that already hold WaitOK_Busing. */
    uint8_t EraseSectorVerified(uint32_t SectorAddr, uint8_t Times);
    /* Programs a page, waits, reads it back into tPage: 0 when it reads as pSrc. */
    uint8_t ProgramAndCompare(uint32_t PageAddr, const uint8_t* pSrc);
};

extern DFCls DFF;
extern DF_INFO Df;
/* The pages of a sector kept aside while a page program is repaired. */
extern uint8_t tempFlagBuffer[DF_BYTE_PER_SECTOR];
