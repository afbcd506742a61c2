/*
 * Moves byte ranges of any length to and from the serial FRAM. Read and Write hold the SPI lock
 * for the whole transfer and frame command, address and data with chip select. The word calls go
 * through these two and so take the bus the same way.
 */
#include "DFE_25x00.h"

#include "FreeRTOS.h"
#include "SPI.h"
#include "task.h"

DFECls DFE;

/* Spaces chip-select edges; t passes of two no-operations, not calibrated. */
static void Delay_uS(uint32_t t) {
    for (uint32_t i = 0; i < t; i++) {
        __NOP();
        __NOP();
    }
}

static void SendAddress(uint16_t Addr) {
    SPI.WriteByte((uint8_t)(Addr >> 8));
    SPI.WriteByte((uint8_t)Addr);
}

uint8_t DFECls::Read(uint16_t Addr, uint16_t Length, uint8_t* Data) {
    SPI.Lock();
    DFE_CSEnable;
    SPI.WriteByte(DFE_CMD_READ_DATA);
    SendAddress(Addr);
    for (uint16_t i = 0; i < Length; i++) Data[i] = SPI.ReadByte();
    DFE_CSDisable;
    SPI.Unlock();
    return 0;
}

uint8_t DFECls::Write(uint16_t Addr, uint16_t Length, const uint8_t* Data) {
    SPI.Lock();
    DFE_CSEnable;
    // The chip sets its write latch when chip select rises, so this command needs a frame of its
    // own before the data frame.
    SPI.WriteByte(DFE_CMD_WRITE_ENABLE);
    DFE_CSDisable;
    Delay_uS(1);

    DFE_CSEnable;
    SPI.WriteByte(DFE_CMD_WRITE_DATA);
    SendAddress(Addr);
    for (uint16_t i = 0; i < Length; i++) SPI.WriteByte(Data[i]);
    DFE_CSDisable;
    Delay_uS(1);

    DFE_CSEnable;
    SPI.WriteByte(DFE_CMD_WRITE_DISABLE);
    DFE_CSDisable;

    vTaskDelay(2);
    SPI.Unlock();
    return 0;
}

uint16_t DFECls::ReadWord(uint16_t Addr) {
    uint8_t b[2];
    Read(Addr, 2, b);
    return (uint16_t)(b[0] | (b[1] << 8));
}

void DFECls::WriteWord(uint16_t Addr, uint16_t Data) {
    // 0x1234 is stored as 0x34 at Addr and 0x12 at Addr + 1, the order from which ReadWord puts it
    // together.
    const uint8_t b[2] = {(uint8_t)Data, (uint8_t)(Data >> 8)};
    Write(Addr, 2, b);
}

uint8_t DFECls::ReadStatusRegister(void) {
    SPI.Lock();
    DFE_CSEnable;
    SPI.WriteByte(DFE_CMD_READ_STATUS_REG);
    uint8_t s = SPI.ReadByte();
    DFE_CSDisable;
    SPI.Unlock();
    return s;
}

void DFECls::WriteStatusRegister(uint8_t s) {
    DFE_CSEnable;
    SPI.WriteByte(DFE_CMD_WRITE_STATUS_REG);
    SPI.WriteByte(s);
    DFE_CSDisable;
}
