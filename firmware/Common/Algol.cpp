/*
 * Stateless helpers callable from C: checksums, conversions between binary, BCD, hexadecimal and
 * decimal text, byte order, searching, and a busy wait. The public functions share a few internal
 * ones: WriteDecimal formats most decimal text, HalfByteHexCharToInt classifies hex digits, and
 * DecCharToUint32 does the parsing for My_atol and FloatDecCharToInt. Callers own the buffers and
 * must size them, because the text writers are given no capacity. Bad input is handled per
 * function: some return 0xFF or all ones, others stop at the first foreign character.
 */
#include "Algol.h"

#include <string.h>

#include "stm32f4xx.h"

namespace {

// ---- CRC table, built by the compiler ----

constexpr uint16_t CrcEntry(unsigned i) {
    // The index enters in the high byte and is shifted out bit by bit, top bit first, with
    // polynomial 0x1021. For i = 1 seven shifts give 0x8000 and the eighth gives 0x1021.
    uint16_t crc = static_cast<uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit) {
        crc = static_cast<uint16_t>((crc & 0x8000u) ? (crc << 1) ^ 0x1021u : crc << 1);
    }
    return crc;
}

// Each macro repeats the one before it four times, so CRC_64(192) ends at entry 255.
#define CRC_4(i) CrcEntry(i), CrcEntry((i) + 1), CrcEntry((i) + 2), CrcEntry((i) + 3)
#define CRC_16(i) CRC_4(i), CRC_4((i) + 4), CRC_4((i) + 8), CRC_4((i) + 12)
#define CRC_64(i) CRC_16(i), CRC_16((i) + 16), CRC_16((i) + 32), CRC_16((i) + 48)

// ---- Helpers ----

const char kHexDigits[] = "0123456789ABCDEF";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Writes the `places` low decimal digits of `value` without leading zeros (at least one digit) and a NUL.
void WriteDecimal(uint64_t value, int places, char* out) {
    // places must lie between 1 and 20, the size of this array. The buffer behind out needs places
    // + 1 bytes.
    char digits[20];
    for (int k = places - 1; k >= 0; --k) {
        digits[k] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    // The last digit is never skipped, so zero prints as "0". 1205 in five places is 01205 here
    // and comes out as "1205".
    int first = 0;
    while (first < places - 1 && digits[first] == '0') ++first;
    int n = 0;
    for (int k = first; k < places; ++k) out[n++] = digits[k];
    out[n] = '\0';
}

// Hex digit value, or the character code itself for anything else.
uint8_t HexOrCode(char c) {
    uint8_t v = HalfByteHexCharToInt(static_cast<uint8_t>(c));
    return v == 0xFF ? static_cast<uint8_t>(c) : v;
}

// Copies at most `max` characters of `src` up to `stop` (or the NUL) into `dst` with a NUL; returns where it
// stopped in `src`.
const char* CopyField(const char* src, char stop, char* dst, int max) {
    // Characters beyond max are passed over but not stored, so the returned pointer still reaches
    // the stop character. dst needs max + 1 bytes.
    int n = 0;
    while (*src != '\0' && *src != stop) {
        if (n < max) dst[n++] = *src;
        ++src;
    }
    dst[n] = '\0';
    return src;
}

// One unit of my_delay_ms: 5000 passes of a loop of 17 no-operations, a SUBS and a taken BNE: 20 cycles a
// pass (NOP 1, SUBS 1, taken branch 1 + P with P = 1; the loop stays in the ART instruction cache),
// 100 000 cycles or 1 ms at 100 MHz. The no-operations are written out: a counted inner loop would cost
// its own loop control per no-operation and make the delay four times as long on the chip.
constexpr uint32_t kDelayPassesPerMs = 5000;
constexpr uint32_t kDelayPassCycles = 20;

}  // namespace

extern "C" {

const uint16_t crc_ta256[256] = {CRC_64(0), CRC_64(64), CRC_64(128), CRC_64(192)};

// ---- Checksums ----

uint16_t CalCRC16(const uint8_t* ptr, uint16_t len) {
    // Starting from 0 with no final inversion, this is the CRC known as XMODEM: "123456789" gives
    // 0x31C3, and an empty buffer gives 0.
    uint16_t crc = 0;
    for (uint16_t i = 0; i < len; ++i) {
        crc = static_cast<uint16_t>((crc << 8) ^ crc_ta256[(crc >> 8) ^ ptr[i]]);
    }
    return crc;
}

uint16_t CalAddingSum(uint16_t Len, const uint8_t* p) {
    uint16_t sum = 0;
    // The sum wraps at 65536.
    for (uint16_t i = 0; i < Len; ++i) sum = static_cast<uint16_t>(sum + p[i]);
    return sum;
}

uint32_t CalAddingSum32(uint32_t Len, const uint8_t* p) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < Len; ++i) sum += p[i];
    return sum;
}

uint8_t CalXorSum(uint16_t Len, const uint8_t* p) {
    uint8_t x = 0;
    for (uint16_t i = 0; i < Len; ++i) x = static_cast<uint8_t>(x ^ p[i]);
    return x;
}

// ---- BCD and hexadecimal ----

uint8_t HexToBcd(uint8_t Hex) {
    // 0xFF cannot be a valid BCD byte, so it marks a value that does not fit two digits. 45
    // becomes 0x45.
    if (Hex > 99) return 0xFF;
    return static_cast<uint8_t>((Hex / 10) * 16 + Hex % 10);
}

uint8_t BcdToHex(uint8_t Bcd) {
    uint8_t h = Bcd >> 4, l = Bcd & 0x0F;
    if (h > 9 || l > 9) return 0xFF;
    return static_cast<uint8_t>(h * 10 + l);
}

// Works in place and, unlike BcdToHex, does not check the digits; the input must be valid BCD.
void NByteBcdToHex(uint8_t* pBCD, uint8_t Length) {
    for (uint8_t i = 0; i < Length; ++i)
        pBCD[i] = static_cast<uint8_t>((pBCD[i] >> 4) * 10 + (pBCD[i] & 0x0F));
}

uint8_t HalfByteToHexChar(uint8_t Data) {
    // Values above 15 are clamped and print as 'F'.
    return static_cast<uint8_t>(kHexDigits[Data > 15 ? 15 : Data]);
}

void ByteToHexChar(uint8_t Data, char* pBuffer) {
    pBuffer[0] = kHexDigits[Data >> 4];
    pBuffer[1] = kHexDigits[Data & 0x0F];
    pBuffer[2] = '\0';
}

void NByteToHexChar(uint16_t Len, const uint8_t* pByte, char* pHexChar) {
    for (uint16_t i = 0; i < Len; ++i) {
        // Each byte takes three characters, the last a space, and no NUL is written: 0x0A 0xFF
        // becomes "0A FF " and needs six bytes.
        pHexChar[3 * i] = kHexDigits[pByte[i] >> 4];
        pHexChar[3 * i + 1] = kHexDigits[pByte[i] & 0x0F];
        pHexChar[3 * i + 2] = ' ';
    }
}

void IntToHexChar(uint32_t Data, char* pBuffer) {
    // Filled from the right, always eight digits with leading zeros and no NUL.
    for (int i = 0; i < 8; ++i) pBuffer[7 - i] = kHexDigits[(Data >> (4 * i)) & 0x0F];
}

uint8_t HalfByteHexCharToInt(uint8_t Hex) {
    if (Hex >= '0' && Hex <= '9') return static_cast<uint8_t>(Hex - '0');
    if (Hex >= 'A' && Hex <= 'F') return static_cast<uint8_t>(Hex - 'A' + 10);
    if (Hex >= 'a' && Hex <= 'f') return static_cast<uint8_t>(Hex - 'a' + 10);
    return 0xFF;
}

uint32_t HexCharToInt(const char* pBuffer) {
    uint32_t value = 0;
    // Stops at the first character that is not a hex digit, so "1Fx" gives 31 and a "0x" prefix
    // gives 0. Beyond eight digits only the low 32 bits remain.
    for (; *pBuffer != '\0'; ++pBuffer) {
        uint8_t v = HalfByteHexCharToInt(static_cast<uint8_t>(*pBuffer));
        if (v == 0xFF) break;
        value = (value << 4) | v;
    }
    return value;
}

uint8_t HexCharToByte(const char* pBuffer) {
    return static_cast<uint8_t>(HexOrCode(pBuffer[0]) * 16 + HexOrCode(pBuffer[1]));
}

// ---- Decimal text ----

void Int32ToDecChar(uint32_t Data, char* pBuffer) {
    // Ten places cover the largest 32-bit value, 4294967295, so the buffer needs 11 bytes.
    WriteDecimal(Data, 10, pBuffer);
}

void Int16ToDecChar(uint16_t Data, char* pBuffer) {
    WriteDecimal(Data, 5, pBuffer);
}

void Int64ToDecChar(uint64_t Data, char* pBuffer) {
    // Twelve places is all the buffer holds; larger values saturate rather than lose their high digits.
    const uint64_t kMax = 999999999999ull;
    WriteDecimal(Data > kMax ? kMax : Data, 12, pBuffer);
}

void ByteToDecChar(uint8_t Data, char* p) {
    WriteDecimal(Data, 3, p);
}

void ByteTo3DecChar(uint8_t Data, char* p) {
    // Fixed width with leading zeros and no NUL: 7 becomes "007".
    p[0] = static_cast<char>('0' + Data / 100);
    p[1] = static_cast<char>('0' + Data / 10 % 10);
    p[2] = static_cast<char>('0' + Data % 10);
}

void ByteTo2DecChar(uint8_t Data, char* p) {
    // The hundreds are dropped, so 123 becomes "23"; no NUL is written.
    p[0] = static_cast<char>('0' + Data % 100 / 10);
    p[1] = static_cast<char>('0' + Data % 10);
}

void Int2Str(uint32_t Data, char* str) {
    int n = 0;
    // Digits come out lowest first and are reversed below. Testing after the first pass gives zero
    // its one digit.
    do {
        str[n++] = static_cast<char>('0' + Data % 10);
        Data /= 10;
    } while (Data != 0);
    str[n] = '\0';
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        char t = str[i];
        str[i] = str[j];
        str[j] = t;
    }
}

uint32_t DecCharToUint32(uint8_t Len, const char* pDec) {
    // A length of 0 or above 12 means up to 12 characters, in which case shorter text must end in
    // a NUL or another character that stops the scan.
    if (Len == 0 || Len > 12) Len = 12;
    uint32_t value = 0;
    int digits = 0;
    for (uint8_t i = 0; i < Len; ++i) {
        char c = pDec[i];
        if (c == '.') continue;
        if (!IsDigit(c)) break;
        // Nine digits always fit 32 bits, so the value cannot wrap; a tenth only raises the count
        // and turns the result into 0xFFFFFFFF. Leading zeros count too. Dots are skipped, so
        // "12.50" gives 1250.
        if (++digits <= 9) value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return digits > 9 ? 0xFFFFFFFFu : value;
}

uint32_t My_atol(const char* p) {
    return DecCharToUint32(static_cast<uint8_t>(strlen(p)), p);
}

uint32_t Str2Int(const char* str) {
    uint32_t value = 0;
    // No digit limit here, unlike DecCharToUint32: the value wraps modulo 2^32. Text without a
    // leading digit gives 0.
    for (; IsDigit(*str); ++str) value = value * 10 + static_cast<uint32_t>(*str - '0');
    return value;
}

void FloatDecCharToInt(const char* pBuffer, uint32_t* pInt) {
    char part[11];
    // The text is split at the first dot: "3.25" gives 3 and 25. Without a dot the second value
    // stays 0.
    const char* rest = CopyField(pBuffer, '.', part, 10);
    pInt[0] = My_atol(part);
    pInt[1] = 0;
    if (*rest != '.') return;
    CopyField(rest + 1, '\0', part, 10);
    uint32_t fraction = My_atol(part);
    for (int i = 0; i < 3 && part[i] == '0'; ++i) fraction /= 10;
    pInt[1] = fraction;
}

uint8_t DecCharToPressBCD(uint8_t Len, const char* pDec, uint8_t* pBCD) {
    // At most 20 digits are packed (10 bytes); further characters are ignored.
    char digits[20];
    int n = 0;
    bool dotRemoved = false;
    for (uint8_t i = 0; i < Len && n < 20; ++i) {
        if (pDec[i] == '.' && !dotRemoved) {
            dotRemoved = true;
            continue;
        }
        digits[n++] = pDec[i];
    }
    uint8_t bytes = 0;
    for (int i = 0; i < n; i += 2) {
        uint8_t hi = static_cast<uint8_t>(digits[i] - '0') & 0x0F;
        // An odd last digit is padded with a zero on the right: "12.345" packs to 0x12 0x34 0x50
        // and returns 3.
        uint8_t lo = (i + 1 < n) ? static_cast<uint8_t>(digits[i + 1] - '0') & 0x0F : 0;
        pBCD[bytes++] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return bytes;
}

// ---- Byte order ----

uint16_t WordSwap(uint16_t Data) {
    return static_cast<uint16_t>(Data << 8 | Data >> 8);
}

uint16_t SwapINT16(uint16_t Data) {
    return WordSwap(Data);
}

uint32_t SwapINT32(uint32_t Data) {
    return (Data << 24) | ((Data << 8) & 0x00FF0000u) | ((Data >> 8) & 0x0000FF00u) | (Data >> 24);
}

uint16_t ByteToINT16(uint8_t D0, uint8_t D1) {
    return static_cast<uint16_t>(D0 << 8 | D1);
}

uint32_t ByteToINT32(uint8_t D0, uint8_t D1, uint8_t D2, uint8_t D3) {
    // The first three bytes are widened before shifting, as D0 << 24 in int could reach the sign
    // bit. D0 is the most significant byte.
    return static_cast<uint32_t>(D0) << 24 | static_cast<uint32_t>(D1) << 16 |
           static_cast<uint32_t>(D2) << 8 | D3;
}

void FourByte6BitTo3Byte8Bit(const uint8_t* pSrc, uint8_t* pDst) {
    uint32_t v = 0;
    // The first source byte ends up highest, while the output below starts with the lowest: 1, 2,
    // 3, 4 gives 0x0420C4, stored as C4 20 04. The top two bits of each source byte are ignored.
    for (int i = 0; i < 4; ++i) v = v << 6 | (pSrc[i] & 0x3Fu);
    pDst[0] = static_cast<uint8_t>(v);
    pDst[1] = static_cast<uint8_t>(v >> 8);
    pDst[2] = static_cast<uint8_t>(v >> 16);
}

// ---- Searching and strings ----

uint8_t MyStrCmp(const char* pSrc, const char* pDst) {
    // Only equality is reported: 0 for equal, 0xFF otherwise, with no ordering as in strcmp.
    return strcmp(pSrc, pDst) == 0 ? 0 : 0xFF;
}

const char* MyStrStr(const char* pSrc, const char* pDst) {
    // An empty pattern counts as not found, whereas strstr would return pSrc.
    if (*pDst == '\0') return nullptr;
    for (; *pSrc != '\0'; ++pSrc) {
        size_t i = 0;
        while (pDst[i] != '\0' && pSrc[i] == pDst[i]) ++i;
        if (pDst[i] == '\0') return pSrc;
    }
    return nullptr;
}

const char* MyStrChar(const char* pSrc, char cDst) {
    for (;; ++pSrc) {
        // Tested before the end check, so searching for NUL returns the terminator, as strchr
        // does.
        if (*pSrc == cDst) return pSrc;
        if (*pSrc == '\0') return nullptr;
    }
}

const uint8_t* SearchArray(uint16_t LenS, const uint8_t* pSrc, uint16_t LenD, const uint8_t* pDst) {
    // Ruling out LenD = 0 also keeps i below 65535 in the loop, where it would otherwise wrap for
    // the largest LenS.
    if (LenD == 0 || LenD > LenS) return nullptr;
    for (uint16_t i = 0; i + LenD <= LenS; ++i) {
        if (memcmp(pSrc + i, pDst, LenD) == 0) return pSrc + i;
    }
    return nullptr;
}

uint16_t IgnoreSpacebar(char* pBuf) {
    uint16_t n = 0;
    for (const char* r = pBuf; *r != '\0'; ++r) {
        // The write position never overtakes the read position, so compacting in place is sound:
        // "A B C" becomes "ABC" and returns 3.
        if (*r != ' ') pBuf[n++] = *r;
    }
    pBuf[n] = '\0';
    return n;
}

// ---- Miscellaneous ----

void SetBufferValue(void* Buffer, uint16_t Len, uint8_t Data) {
    memset(Buffer, Data, Len);
}

uint16_t Rgb24ToRgb16(uint8_t R8, uint8_t G8, uint8_t B8) {
    // Keeps the top 5, 6 and 5 bits: (255, 128, 0) becomes 0xFC00.
    return static_cast<uint16_t>((R8 >> 3) << 11 | (G8 >> 2) << 5 | (B8 >> 3));
}

uint32_t my_abs(int32_t Data) {
    uint32_t u = static_cast<uint32_t>(Data);
    // Negating as unsigned keeps INT32_MIN defined; it gives 2147483648.
    return Data < 0 ? 0u - u : u;
}

int32_t ConvertPN_Number(int32_t num) {
    // Wrapping negation: -INT32_MIN is not representable and stays INT32_MIN.
    return static_cast<int32_t>(0u - static_cast<uint32_t>(num));
}

void my_delay_ms(uint32_t Dly) {
    for (uint32_t ms = 0; ms < Dly; ++ms) {
        // The body must match kDelayPassCycles: adding or removing a no-operation changes the
        // cycles per pass and so the delay.
        BusyLoop(kDelayPassesPerMs, kDelayPassCycles, [] {
            __NOP();
            __NOP();
            __NOP();
            __NOP();
            __NOP();
            __NOP();
            __NOP();
            __NOP();
            __NOP();
            __NOP();
            __NOP();
            __NOP();
            __NOP();
            __NOP();
            __NOP();
            __NOP();
            __NOP();
        });
    }
}

}  // extern "C"
