/*
 * Drives a radio chip through register commands on an SPI bus, from reset and calibration to
 * sending, receiving and a carrier test. RF_Init comes first, then RF_TxMode or RF_RxMode selects
 * the direction, since initialisation leaves CONFIG alone. After that the caller sends with
 * RF_TxData and polls RF_TX_CheckResult, or polls RF_DumpRxData. The outcome counters are globals
 * shared with the rest of the program.
 */
#include "RF.h"

#include <stdio.h>
#include <string.h>

#include "myRadio.h"
#include "spi.h"

uint8_t TX_ADDRESS_DEF[5] = {0xCC, 0xCC, 0xCC, 0xCC, 0xCC};
// RF_Init copies this into the pipe 0 width register, so a new value takes effect only after
// another RF_Init.
uint8_t TxPayloadLength = 8;
const uint8_t AckPayloadLength = 8;
uint32_t Payload_Count = 0;
// The two 16-bit counters wrap from 65535 to 0, Payload_Count only after 2^32 - 1.
uint16_t tx_only_count = 0;
uint16_t time_out_count = 0;

/* Calibration strings, in the order they are sent. The carrier test differs in RF_CAL and RF_CAL2. */
static const uint8_t BB_cal_data[5] = {0x0A, 0x6D, 0x67, 0x9C, 0x46};
static const uint8_t RF_cal_data[6] = {0x45, 0x21, 0xEF, 0x2C, 0x5A, 0x42};
static const uint8_t RF_cal_data_carrier[6] = {0x45, 0x21, 0xEF, 0xAC, 0x5A, 0x50};
static const uint8_t RF_cal2_data = 0x01;
static const uint8_t RF_cal2_data_carrier = 0xE1;
static const uint8_t Dem_cal_data[3] = {0xF6, 0x37, 0x5D};
static const uint8_t Dem_cal2_data[3] = {0x0B, 0xDF, 0x02};

#define SOFT_RESET_FIRST 0x5A
#define SOFT_RESET_SECOND 0xA5
#define ACTIVATE_KEY 0x73
#define FEATURE_VALUE 0x20

void delay_us(uint32_t n) {
    // The count is passed on unscaled, so its unit is that of delay10us.
    delay10us(n);
}

void RF_WriteReg(uint8_t reg, uint8_t wdata) {
    // Select stays low across both bytes so that the chip takes them as one command and its data;
    // the other bus functions frame their transfers the same way.
    RF_SPI_NSS_L;
    SpiWrite(reg);
    SpiWrite(wdata);
    RF_SPI_NSS_H;
}

uint8_t RF_ReadReg(uint8_t reg) {
    RF_SPI_NSS_L;
    SpiWrite(reg);
    uint8_t value = SpiRead();
    RF_SPI_NSS_H;
    return value;
}

void RF_WriteBuf(uint8_t reg, uint8_t* pBuf, uint8_t length) {
    RF_SPI_NSS_L;
    SpiWrite(reg);
    for (uint8_t i = 0; i < length; i++) SpiWrite(pBuf[i]);
    RF_SPI_NSS_H;
}

void RF_ReadBuf(uint8_t reg, uint8_t* pBuf, uint8_t length) {
    RF_SPI_NSS_L;
    SpiWrite(reg);
    for (uint8_t i = 0; i < length; i++) pBuf[i] = SpiRead();
    RF_SPI_NSS_H;
}

/* The calibration strings go out of read-only tables; the bus functions take writable buffers. */
static void WriteConstBuf(uint8_t reg, const uint8_t* data, uint8_t length) {
    // Six bytes fit the longest tables, the two for RF_CAL; length must not exceed that.
    uint8_t buf[6];
    memcpy(buf, data, length);
    RF_WriteBuf(reg, buf, length);
}

void CE_HIGH(void) {
    // Chip enable is switched here by a bus command rather than a pin; the zero only fills the
    // data byte.
    RF_WriteReg(CE_FSPI_ON, 0);
}

void CE_LOW(void) {
    RF_WriteReg(CE_FSPI_OFF, 0);
}

void RF_TxMode(void) {
    RF_WriteReg(W_REGISTER + CONFIG, CONFIG_TX_MODE);
    // CE stays low until RF_TxData raises it.
    CE_LOW();
}

void RF_RxMode(void) {
    // CE is low while CONFIG changes, so reception starts only with the new mode in place.
    CE_LOW();
    RF_WriteReg(W_REGISTER + CONFIG, CONFIG_RX_MODE);
    CE_HIGH();
    delay_us(1000);
}

uint8_t RF_GetStatus(void) {
    return RF_ReadReg(STATUS) & (RX_DR_FLAG | TX_DS_FLAG | MAX_RT_FLAG);
}

void RF_ClearStatus(void) {
    // A flag is cleared by writing a one to it.
    RF_WriteReg(W_REGISTER + STATUS, RX_DR_FLAG | TX_DS_FLAG | MAX_RT_FLAG);
}

void RF_ClearFIFO(void) {
    RF_WriteReg(FLUSH_TX, 0);
    RF_WriteReg(FLUSH_RX, 0);
}

void RF_SetChannel(uint8_t Channel) {
    RF_WriteReg(W_REGISTER + RF_CH, Channel);
}

void RF_TxData(uint8_t* ucPayload, uint8_t length) {
    // CE goes high before the payload is loaded and is still high on return; the wait gives the
    // packet time to go out, but the result is left to RF_TX_CheckResult.
    CE_HIGH();
    RF_WriteBuf(W_TX_PAYLOAD, ucPayload, length);
    delay_us(2000);
}

uint8_t RF_DumpRxData(uint8_t* ucPayload, uint8_t length) {
    // Without a packet the buffer stays untouched. After a read, neither the flag nor the FIFO is
    // cleared here; that is up to the caller.
    if ((RF_GetStatus() & RX_DR_FLAG) == 0) return 0;
    RF_ReadBuf(R_RX_PAYLOAD, ucPayload, length);
    return 1;
}

void RF_TX_CheckResult(uint8_t* ucAckPayload, uint8_t length) {
    // The masked status must match a case exactly. Zero, with nothing finished yet, takes the
    // default and returns without clearing, so the function can be polled until an outcome
    // appears.
    switch (RF_GetStatus()) {
        case MAX_RT_FLAG:
            time_out_count++;
            break;
        case TX_DS_FLAG:
            tx_only_count++;
            break;
        case TX_DS_FLAG | RX_DR_FLAG:
            // The acknowledge payload must be read before RF_ClearFIFO below flushes the receive
            // FIFO.
            RF_ReadBuf(R_RX_PAYLOAD, ucAckPayload, length);
            Payload_Count++;
            break;
        default:
            return;
    }
    RF_ClearFIFO();
    RF_ClearStatus();
}

static void SoftReset(void) {
    RF_WriteReg(RST_FSPI, SOFT_RESET_FIRST);
    RF_WriteReg(RST_FSPI, SOFT_RESET_SECOND);
}

void RF_Init(uint8_t rfPower) {
    // The reset comes first because the settings below have to be written after it.
    SoftReset();
    RF_ClearFIFO();
    RF_ClearStatus();

    RF_WriteReg(W_REGISTER + EN_RXADDR, 0x01);  // pipe 0 only
    RF_WriteReg(W_REGISTER + SETUP_AW, 0x03);   // five-byte addresses
    RF_SetChannel(0);
    RF_WriteReg(W_REGISTER + RX_PW_P0, TxPayloadLength);
    RF_WriteBuf(W_REGISTER + TX_ADDR, TX_ADDRESS_DEF, sizeof(TX_ADDRESS_DEF));
    // Pipe 0 listens on the transmit address, so two units with this set-up can hear each other.
    RF_WriteBuf(W_REGISTER + RX_ADDR_P0, TX_ADDRESS_DEF, sizeof(TX_ADDRESS_DEF));

    WriteConstBuf(W_REGISTER + BB_CAL, BB_cal_data, sizeof(BB_cal_data));
    WriteConstBuf(W_REGISTER + RF_CAL, RF_cal_data, sizeof(RF_cal_data));
    RF_WriteReg(W_REGISTER + RF_CAL2, RF_cal2_data);
    WriteConstBuf(W_REGISTER + DEM_CAL, Dem_cal_data, sizeof(Dem_cal_data));
    WriteConstBuf(W_REGISTER + DEM_CAL2, Dem_cal2_data, sizeof(Dem_cal2_data));

    RF_WriteReg(W_REGISTER + DYNPD, 0x00);  // static payload width
    RF_WriteReg(W_REGISTER + RF_SETUP, rfPower);
    RF_WriteReg(ACTIVATE, ACTIVATE_KEY);
    RF_WriteReg(W_REGISTER + SETUP_RETR, 0x00);  // no retransmission
    RF_WriteReg(W_REGISTER + EN_AA, 0x00);       // no auto-acknowledge
    RF_WriteReg(W_REGISTER + FEATURE, FEATURE_VALUE);

    // The baseband calibration must read back as written, or the bus to the chip is not working.
    uint8_t readBack[5];
    RF_ReadBuf(R_REGISTER + BB_CAL, readBack, sizeof(readBack));
    printf("R_BB_cal_data: %02x %02x %02x %02x %02x\n", readBack[0], readBack[1], readBack[2], readBack[3],
           readBack[4]);
    // A mismatch is only printed; initialisation has already written its settings and the caller
    // gets no result.
    if (memcmp(readBack, BB_cal_data, sizeof(BB_cal_data)) != 0) printf("BB_cal_data error\n");
}

void RF_Reset(void) {
    // Only CONFIG is written, with no soft reset; RF_TxMode or RF_RxMode later replaces the
    // power-down value.
    RF_WriteReg(W_REGISTER + CONFIG, CONFIG_POWER_DOWN);
}

void RF_Carrier(uint8_t ucChannel_Set, uint8_t rfPower) {
    // This reset discards the packet set-up, and no address or payload width is written
    // afterwards, so RF_Init must run again before packets are exchanged.
    SoftReset();
    RF_WriteReg(W_REGISTER + FEATURE, FEATURE_VALUE);
    CE_LOW();
    delay_us(500);

    RF_WriteReg(W_REGISTER + CONFIG, CONFIG_TX_MODE);
    RF_SetChannel(ucChannel_Set);
    RF_WriteReg(W_REGISTER + RF_SETUP, rfPower);

    WriteConstBuf(W_REGISTER + BB_CAL, BB_cal_data, sizeof(BB_cal_data));
    // Compared with RF_Init, the fourth byte changes from 0x2C to 0xAC and the last from 0x42 to
    // 0x50, while RF_CAL2 goes from 0x01 to 0xE1. No payload is loaded for this test.
    WriteConstBuf(W_REGISTER + RF_CAL, RF_cal_data_carrier, sizeof(RF_cal_data_carrier));
    RF_WriteReg(W_REGISTER + RF_CAL2, RF_cal2_data_carrier);
    WriteConstBuf(W_REGISTER + DEM_CAL, Dem_cal_data, sizeof(Dem_cal_data));
    WriteConstBuf(W_REGISTER + DEM_CAL2, Dem_cal2_data, sizeof(Dem_cal2_data));
    delay_us(500);
}
