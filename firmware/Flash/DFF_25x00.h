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

/* The chip's identity; only Model is filled (manufacturer << 16 | memory type << 8 | capacity). */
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
    /* Reads the identity into Df.Model and reports it on the serial port; always 0. */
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
    /* The erase-and-check loop, for callers that already hold WaitOK_Busing. */
    uint8_t EraseSectorVerified(uint32_t SectorAddr, uint8_t Times);
    /* Programs a page, waits, reads it back into tPage: 0 when it reads as pSrc. */
    uint8_t ProgramAndCompare(uint32_t PageAddr, const uint8_t* pSrc);
};

extern DFCls DFF;
extern DF_INFO Df;
/* The pages of a sector kept aside while a page program is repaired. */
extern uint8_t tempFlagBuffer[DF_BYTE_PER_SECTOR];
