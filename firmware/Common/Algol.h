/* Common algorithms: checksums and small number/text conversions.
 *
 * Plain functions with C linkage and no state: every routine works on a buffer the caller owns and sizes, so
 * any task or interrupt may call them. Text is ASCII; hexadecimal digits are produced in upper case and
 * accepted in either case. Fixed-width writers write exactly their characters and no NUL; variable-width
 * writers drop leading zeros and end the text with a NUL right after the last digit. */
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Checksums ---- */

/* CRC-16/XMODEM lookup table: entry i is i<<8 run through eight MSB-first shifts with polynomial 0x1021. */
extern const uint16_t crc_ta256[256];

/* CRC-16/XMODEM (poly 0x1021, init 0, no reflection, no final XOR); "123456789" gives 0x31C3.
 * Note the order: pointer first, length second. */
uint16_t CalCRC16(const uint8_t* ptr, uint16_t len);
/* Byte sums, each byte taken as 0..255, wrapping at the width of the result. Length first, pointer second. */
uint16_t CalAddingSum(uint16_t Len, const uint8_t* p);
uint32_t CalAddingSum32(uint32_t Len, const uint8_t* p);
uint8_t CalXorSum(uint16_t Len, const uint8_t* p);

/* ---- BCD and hexadecimal ---- */

uint8_t HexToBcd(uint8_t Hex);                     /* 0..99 to packed BCD; above 99 gives 0xFF */
uint8_t BcdToHex(uint8_t Bcd);                     /* packed BCD to 0..99; a nibble above 9 gives 0xFF */
void NByteBcdToHex(uint8_t* pBCD, uint8_t Length); /* in place, nibbles not checked */

uint8_t HalfByteToHexChar(uint8_t Data);         /* 0..15 to '0'..'F'; above 15 gives 'F' */
void ByteToHexChar(uint8_t Data, char* pBuffer); /* 3 bytes: two digits and a NUL */
void NByteToHexChar(uint16_t Len, const uint8_t* pByte, char* pHexChar); /* 3*Len bytes: "XX " each, no NUL */
void IntToHexChar(uint32_t Data, char* pBuffer);                         /* 8 bytes: 8 digits, no NUL */
uint8_t HalfByteHexCharToInt(uint8_t Hex);                               /* hex digit to 0..15; else 0xFF */
uint32_t HexCharToInt(const char* pBuffer); /* hex digits up to the first non-hex character */
uint8_t HexCharToByte(const char* pBuffer); /* two characters; a non-hex one counts with its character code */

/* ---- Decimal text ---- */

void Int32ToDecChar(uint32_t Data, char* pBuffer); /* 11 bytes */
void Int16ToDecChar(uint16_t Data, char* pBuffer); /* 6 bytes */
/* 13 bytes, at most 12 digits; values of 10^12 and above are written as "999999999999". */
void Int64ToDecChar(uint64_t Data, char* pBuffer);
void ByteToDecChar(uint8_t Data, char* p);  /* 4 bytes */
void ByteTo3DecChar(uint8_t Data, char* p); /* 3 bytes: hundreds, tens, units; no NUL */
void ByteTo2DecChar(uint8_t Data, char* p); /* 2 bytes: tens and units of Data % 100; no NUL */
void Int2Str(uint32_t Data, char* str);     /* 11 bytes; same text as Int32ToDecChar */

/* Digits of at most Len characters (0 or above 12 means 12), skipping '.', up to any other character.
 * More than 9 digits give 0xFFFFFFFF. "12.5" gives 125. */
uint32_t DecCharToUint32(uint8_t Len, const char* pDec);
uint32_t My_atol(const char* p);   /* DecCharToUint32(strlen(p) % 256, p) */
uint32_t Str2Int(const char* str); /* leading decimal digits, modulo 2^32; 0 without a leading digit */
/* Splits "int.frac": pInt[0] = integer part (at most 10 characters), pInt[1] = fraction (at most 10
 * characters), divided by 10 for each of up to three leading '0' characters of the fraction. */
void FloatDecCharToInt(const char* pBuffer, uint32_t* pInt);
/* Packs up to 20 digits of Len characters (the first '.' removed) two to a byte, first digit in the high
 * nibble, an odd last digit with a low nibble of 0. Returns the number of bytes written (at most 10). */
uint8_t DecCharToPressBCD(uint8_t Len, const char* pDec, uint8_t* pBCD);

/* ---- Byte order ---- */

uint16_t WordSwap(uint16_t Data);
uint16_t SwapINT16(uint16_t Data);
uint32_t SwapINT32(uint32_t Data);
uint16_t ByteToINT16(uint8_t D0, uint8_t D1);                         /* D0 high */
uint32_t ByteToINT32(uint8_t D0, uint8_t D1, uint8_t D2, uint8_t D3); /* D0 most significant */
/* Joins the low 6 bits of four bytes (first most significant) into 24 bits, stored least significant first.
 */
void FourByte6BitTo3Byte8Bit(const uint8_t* pSrc, uint8_t* pDst);

/* ---- Searching and strings ---- */

uint8_t MyStrCmp(const char* pSrc, const char* pDst);     /* 0 when equal, else 0xFF */
const char* MyStrStr(const char* pSrc, const char* pDst); /* NULL when absent or pDst is empty */
const char* MyStrChar(const char* pSrc, char cDst);       /* cDst 0 finds the terminating NUL */
/* First place in the LenS bytes of pSrc where the LenD bytes of pDst lie wholly inside; NULL when none. */
const uint8_t* SearchArray(uint16_t LenS, const uint8_t* pSrc, uint16_t LenD, const uint8_t* pDst);
uint16_t IgnoreSpacebar(char* pBuf); /* removes every blank in place; returns the new length */

/* ---- Miscellaneous ---- */

void SetBufferValue(void* Buffer, uint16_t Len, uint8_t Data);
uint16_t Rgb24ToRgb16(uint8_t R8, uint8_t G8, uint8_t B8); /* RGB565: red in the top bits */
uint32_t my_abs(int32_t Data);
int32_t ConvertPN_Number(int32_t num); /* negation; INT32_MIN stays INT32_MIN */

/* Busy-wait of about Dly milliseconds, for start-up code before the scheduler runs: no timer, no yield. */
void my_delay_ms(uint32_t Dly);

#ifdef __cplusplus
}
#endif
