/* Register-level driver of the 2.4 GHz packet transceiver: the nRF24L01 register map and command set, plus
 * five calibration registers, a two-step soft reset and two commands that raise and lower chip enable (the
 * board has no chip-enable line). Every transaction is one select-low frame on the three-wire bus of spi.h:
 * a command byte, then data bytes written or read. */
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Commands (first byte of a frame). */
#define R_REGISTER 0x00   /* + register number (five bits) */
#define W_REGISTER 0x20   /* + register number */
#define R_RX_PAYLOAD 0x61 /* then the payload bytes */
#define W_TX_PAYLOAD 0xA0 /* then the payload bytes */
#define FLUSH_TX 0xE1     /* then one byte 0 */
#define FLUSH_RX 0xE2     /* then one byte 0 */
#define ACTIVATE 0x50     /* then 0x73 */
#define RST_FSPI 0x53     /* soft reset: 0x5A, then once more with 0xA5 */
#define CE_FSPI_ON 0xFD   /* chip enable on, then one byte 0 */
#define CE_FSPI_OFF 0xFC  /* chip enable off, then one byte 0 */

/* Registers. */
#define CONFIG 0x00
#define EN_AA 0x01
#define EN_RXADDR 0x02
#define SETUP_AW 0x03
#define SETUP_RETR 0x04
#define RF_CH 0x05
#define RF_SETUP 0x06
#define STATUS 0x07
#define RX_ADDR_P0 0x0A
#define TX_ADDR 0x10
#define RX_PW_P0 0x11
#define DYNPD 0x1C
#define FEATURE 0x1D
/* Calibration registers; BB_CAL (baseband) is read back to check the bus. */
#define RF_CAL2 0x19
#define RF_CAL 0x1A
#define DEM_CAL2 0x1B
#define DEM_CAL 0x1E
#define BB_CAL 0x1F

/* STATUS flags; writing a one clears a flag. */
#define RX_DR_FLAG 0x40
#define TX_DS_FLAG 0x20
#define MAX_RT_FLAG 0x10

/* CONFIG values: power up with a two-byte CRC (bit 7 set as the chip wants it), transmit or receive. */
#define CONFIG_TX_MODE 0x8E
#define CONFIG_RX_MODE 0x8F
#define CONFIG_POWER_DOWN 0x00

/* Address of pipe 0 and of the transmitter, five bytes. */
extern uint8_t TX_ADDRESS_DEF[5];
/* The static payload width, in bytes. */
extern uint8_t TxPayloadLength;
extern const uint8_t AckPayloadLength;
/* Results of RF_TX_CheckResult: acknowledgements with payload, plain completions, retry time-outs. */
extern uint32_t Payload_Count;
extern uint16_t tx_only_count;
extern uint16_t time_out_count;

void RF_WriteReg(uint8_t reg, uint8_t wdata);
uint8_t RF_ReadReg(uint8_t reg);
void RF_WriteBuf(uint8_t reg, uint8_t* pBuf, uint8_t length);
void RF_ReadBuf(uint8_t reg, uint8_t* pBuf, uint8_t length);

void CE_HIGH(void);
void CE_LOW(void);

void RF_TxMode(void);
/* Receive mode with chip enable on; returns 10 ms later. */
void RF_RxMode(void);
/* STATUS reduced to RX_DR, TX_DS and MAX_RT. */
uint8_t RF_GetStatus(void);
void RF_ClearStatus(void);
void RF_ClearFIFO(void);
void RF_SetChannel(uint8_t Channel);
/* Chip enable on and the payload loaded; returns 20 ms later. */
void RF_TxData(uint8_t* ucPayload, uint8_t length);
/* 1 with `length` payload bytes read when RX_DR is set; 0 without touching the buffer otherwise. */
uint8_t RF_DumpRxData(uint8_t* ucPayload, uint8_t length);
/* Counts the outcome of a transmission and clears FIFOs and flags; any other status is left alone. */
void RF_TX_CheckResult(uint8_t* ucAckPayload, uint8_t length);
/* Soft reset and the whole configuration; prints the calibration read-back (and an error line on a mismatch).
 */
void RF_Init(uint8_t rfPower);
void RF_Reset(void);
/* Unmodulated carrier on `ucChannel_Set` for tests of the radio. */
void RF_Carrier(uint8_t ucChannel_Set, uint8_t rfPower);
/* Waits n x 10 us. */
void delay_us(uint32_t n);

#ifdef __cplusplus
}
#endif
