/* Driver of the 25-series serial FRAM on SPI1 (chip select PB6): byte-addressed with 16-bit addresses sent
 * high byte first, no erase, no write delay. Addresses are not checked against the part's size. */
#pragma once
#include <stdint.h>

#define EE_TOTAL_BYTE 1024

typedef enum {
    DFE_CMD_WRITE_ENABLE = 0x06,
    DFE_CMD_WRITE_DISABLE = 0x04,
    DFE_CMD_READ_STATUS_REG = 0x05,
    DFE_CMD_WRITE_STATUS_REG = 0x01,
    DFE_CMD_READ_DATA = 0x03,
    DFE_CMD_WRITE_DATA = 0x02,
} DFE_CMD;

class DFECls {
  public:
    uint8_t Read(uint16_t Addr, uint16_t Length, uint8_t* Data);
    /* Write enable, data, write disable, each in its own frame; the bus stays taken for two more ticks. */
    uint8_t Write(uint16_t Addr, uint16_t Length, const uint8_t* Data);
    /* Words are stored little-endian. */
    uint16_t ReadWord(uint16_t Addr);
    void WriteWord(uint16_t Addr, uint16_t Data);
    uint8_t ReadStatusRegister(void);
    void WriteStatusRegister(uint8_t s);
};

extern DFECls DFE;
