// Checksums and conversions of the common algorithms module.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "Algol.h"
#include "vmcu/cpu.h"

namespace {

// Lets a text literal be passed where bytes are wanted. The length always goes separately, so the
// terminating zero is not part of the data.
const uint8_t* Bytes(const char* s) {
    return reinterpret_cast<const uint8_t*>(s);
}

// A buffer pre-filled with a marker, to see exactly which bytes a routine wrote.
struct Canvas {
    // Longer than the longest text written in these tests (13 bytes with its zero), so a routine
    // that writes a little too far still lands inside the array and is noticed.
    char b[32];
    Canvas() { memset(b, '#', sizeof b); }
    // Everything from `from` on is still untouched.
    bool UntouchedFrom(size_t from) const {
        for (size_t i = from; i < sizeof b; ++i)
            if (b[i] != '#') return false;
        return true;
    }
};

// ---- Checksums ----

TEST(Crc16, TableFollowsThePolynomial) {
    // Entry i is the checksum of the single byte i: 1 placed in the high half and shifted eight
    // times gives 0x1021, and entry 2 is twice that. A table built for the reflected bit order
    // would differ here.
    EXPECT_EQ(crc_ta256[0], 0x0000);
    EXPECT_EQ(crc_ta256[1], 0x1021);
    EXPECT_EQ(crc_ta256[2], 0x2042);
    EXPECT_EQ(crc_ta256[128], 0x9188);
    EXPECT_EQ(crc_ta256[255], 0x1EF0);
}

TEST(Crc16, MatchesXmodemBitwiseReference) {
    // The reference works without a table: start at 0, highest bit first, no final inversion. Each
    // data byte enters the high half of the register, then eight shifts apply 0x1021 whenever a
    // set bit falls out at the top.
    auto bitwise = [](const std::vector<uint8_t>& data) {
        uint16_t crc = 0;
        for (uint8_t b : data) {
            crc ^= static_cast<uint16_t>(b << 8);
            for (int i = 0; i < 8; ++i)
                crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
        }
        return crc;
    };
    std::vector<uint8_t> data;
    uint32_t x = 12345;
    // A fixed seed gives the same 1000 bytes in each run, so a failure can be repeated. Bits 16 to
    // 23 are taken because the lowest bits of such a generator repeat after very few steps.
    for (int i = 0; i < 1000; ++i) data.push_back(static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16));
    EXPECT_EQ(CalCRC16(data.data(), static_cast<uint16_t>(data.size())), bitwise(data));
}

TEST(Crc16, KnownValues) {
    const uint8_t zeros[4] = {0, 0, 0, 0};
    // 0x31C3 is the published check value of CRC-16/XMODEM for these nine digits.
    EXPECT_EQ(CalCRC16(Bytes("123456789"), 9), 0x31C3);
    EXPECT_EQ(CalCRC16(Bytes("A"), 1), 0x58E5);
    // With a start value of 0, zero bytes leave the register at 0, so this checksum does not
    // reveal how many leading zeros the data had.
    EXPECT_EQ(CalCRC16(zeros, 4), 0x0000);
}

TEST(Checksums, EmptyRangeIsZeroAndNotRead) {
    // The null pointers prove the point: reading even one byte through them would crash the test.
    EXPECT_EQ(CalCRC16(nullptr, 0), 0);
    EXPECT_EQ(CalAddingSum(0, nullptr), 0);
    EXPECT_EQ(CalAddingSum32(0, nullptr), 0u);
    EXPECT_EQ(CalXorSum(0, nullptr), 0);
}

TEST(Checksums, SumsWrapAtTheirWidthAndTakeBytesUnsigned) {
    std::vector<uint8_t> ff(300, 0xFF);
    EXPECT_EQ(CalAddingSum(300, ff.data()), 0x2AD4);  // 76500 mod 65536
    EXPECT_EQ(CalAddingSum32(300, ff.data()), 76500u);
    // Equal bytes cancel in pairs, so 300 of them give 0 and 299 leave one 0xFF over.
    EXPECT_EQ(CalXorSum(300, ff.data()), 0x00);
    EXPECT_EQ(CalXorSum(299, ff.data()), 0xFF);
    EXPECT_EQ(CalAddingSum32(3, Bytes("abc")), 0x126u);
    const uint8_t high[2] = {0x80, 0xFE};
    // 0x80 + 0xFE is 0x17E only if both count as positive; taken as signed bytes they would add up
    // to -130.
    EXPECT_EQ(CalAddingSum(2, high), 0x17E);
    EXPECT_EQ(CalAddingSum32(2, high), 0x17Eu);
    EXPECT_EQ(CalXorSum(2, high), 0x7E);
}

// ---- BCD and hexadecimal ----

TEST(Bcd, ConversionsAndRejects) {
    // Two decimal digits are all that fit in one BCD byte, so 100 and above give 0xFF, which no
    // valid result can equal because the largest is 0x99.
    struct Case {
        uint8_t in, toBcd;
    } cases[] = {{0, 0x00}, {9, 0x09}, {10, 0x10}, {59, 0x59}, {99, 0x99}, {100, 0xFF}, {255, 0xFF}};
    for (auto c : cases) EXPECT_EQ(HexToBcd(c.in), c.toBcd) << int(c.in);

    struct Back {
        uint8_t bcd, value;
    } backs[] = {{0x00, 0}, {0x59, 59}, {0x99, 99}, {0x5A, 0xFF}, {0xA0, 0xFF}, {0xFF, 0xFF}};
    for (auto c : backs) EXPECT_EQ(BcdToHex(c.bcd), c.value) << int(c.bcd);

    // Each byte is converted in place as ten times its high nibble plus the low one, so 0xA0
    // becomes 100 here, although BcdToHex refuses the same byte with 0xFF.
    uint8_t many[3] = {0x12, 0x59, 0xA0};  // nibbles are not checked
    NByteBcdToHex(many, 3);
    EXPECT_EQ(many[0], 12);
    EXPECT_EQ(many[1], 59);
    EXPECT_EQ(many[2], 100);
}

TEST(Hex, WritersAreUpperCaseAndFixedWidth) {
    Canvas c;
    // Eight digits and no terminating zero: the ninth byte keeps its marker, so the caller must
    // add the zero before using the result as a string.
    IntToHexChar(0x1A2B, c.b);
    EXPECT_EQ(std::string(c.b, 8), "00001A2B");
    EXPECT_TRUE(c.UntouchedFrom(8));
    IntToHexChar(0xFFFFFFFF, c.b);
    EXPECT_EQ(std::string(c.b, 8), "FFFFFFFF");
    EXPECT_TRUE(c.UntouchedFrom(8));

    Canvas d;
    // Unlike IntToHexChar, this one terminates its text, so it needs three bytes for two digits.
    ByteToHexChar(0xA5, d.b);
    EXPECT_STREQ(d.b, "A5");
    EXPECT_TRUE(d.UntouchedFrom(3));

    Canvas e;
    const uint8_t bytes[3] = {0x00, 0x7F, 0xFE};
    // Three characters per byte, the blank after the last byte included, and no terminating zero.
    NByteToHexChar(3, bytes, e.b);
    EXPECT_EQ(std::string(e.b, 9), "00 7F FE ");
    EXPECT_TRUE(e.UntouchedFrom(9));

    EXPECT_EQ(HalfByteToHexChar(9), '9');
    EXPECT_EQ(HalfByteToHexChar(15), 'F');
    EXPECT_EQ(HalfByteToHexChar(16), 'F');
}

TEST(Hex, Readers) {
    EXPECT_EQ(HalfByteHexCharToInt('a'), 10);
    EXPECT_EQ(HalfByteHexCharToInt('F'), 15);
    // 0xFF marks a character that is no hexadecimal digit; digits give 0 to 15.
    EXPECT_EQ(HalfByteHexCharToInt('g'), 0xFF);
    EXPECT_EQ(HexCharToInt("1aF"), 0x1AFu);
    // Reading ends at the first character that is no digit, and what was read so far counts.
    EXPECT_EQ(HexCharToInt("12G4"), 0x12u);
    EXPECT_EQ(HexCharToInt(""), 0u);
    EXPECT_EQ(HexCharToByte("a5"), 0xA5);
    EXPECT_EQ(HexCharToByte("G1"), 0x71);  // 'G' (71) counts with its code: (71 * 16 + 1) mod 256
}

// ---- Decimal text ----

TEST(Decimal, VariableWidthWritersEndRightAfterTheDigits) {
    struct Case {
        uint32_t value;
        const char* text;
    } cases[] = {{0, "0"}, {7, "7"}, {1234, "1234"}, {1000000000, "1000000000"}, {4294967295u, "4294967295"}};
    for (auto k : cases) {
        Canvas a, b;
        Int32ToDecChar(k.value, a.b);
        Int2Str(k.value, b.b);
        // The terminating zero is counted in, so the comparisons below cover it as well as the
        // digits.
        size_t n = strlen(k.text) + 1;
        EXPECT_EQ(std::string(a.b, n), std::string(k.text, n)) << k.value;
        EXPECT_EQ(std::string(b.b, n), std::string(k.text, n)) << k.value;
        EXPECT_TRUE(a.UntouchedFrom(n));
        EXPECT_TRUE(b.UntouchedFrom(n));
    }

    struct Case16 {
        uint16_t value;
        const char* text;
    } cases16[] = {{0, "0"}, {2025, "2025"}, {65535, "65535"}};
    for (auto k : cases16) {
        Canvas a;
        Int16ToDecChar(k.value, a.b);
        EXPECT_STREQ(a.b, k.text);
        EXPECT_TRUE(a.UntouchedFrom(strlen(k.text) + 1));
    }

    struct Case8 {
        uint8_t value;
        const char* text;
    } cases8[] = {{0, "0"}, {7, "7"}, {100, "100"}, {255, "255"}};
    for (auto k : cases8) {
        Canvas a;
        ByteToDecChar(k.value, a.b);
        EXPECT_STREQ(a.b, k.text);
        EXPECT_TRUE(a.UntouchedFrom(strlen(k.text) + 1));
    }
}

// Thirteen bytes are twelve digits and the terminating zero. A buffer of that size is enough for
// any 64-bit value only because larger numbers are written as twelve nines.
TEST(Decimal, SixtyFourBitTextStaysInItsThirteenBytes) {
    struct Case {
        uint64_t value;
        const char* text;
    } cases[] = {{0, "0"},
                 {4294967296ull, "4294967296"},
                 {999999999999ull, "999999999999"},
                 {1000000000000ull, "999999999999"},  // beyond twelve digits: saturates
                 {UINT64_MAX, "999999999999"}};
    for (auto k : cases) {
        Canvas a;
        Int64ToDecChar(k.value, a.b);
        EXPECT_STREQ(a.b, k.text) << k.value;
        // The limit is the buffer size and not the end of the text, so a short number may leave
        // anything between its zero and byte 13.
        EXPECT_TRUE(a.UntouchedFrom(13));
    }
}

TEST(Decimal, FixedWidthWriters) {
    Canvas a;
    ByteTo3DecChar(7, a.b);
    EXPECT_EQ(std::string(a.b, 3), "007");
    ByteTo3DecChar(255, a.b);
    EXPECT_EQ(std::string(a.b, 3), "255");
    EXPECT_TRUE(a.UntouchedFrom(3));
    Canvas b;
    // Only the last two digits are written, so 123 gives 23; the hundreds are dropped without a
    // sign to the caller.
    ByteTo2DecChar(123, b.b);
    EXPECT_EQ(std::string(b.b, 2), "23");
    ByteTo2DecChar(5, b.b);
    EXPECT_EQ(std::string(b.b, 2), "05");
    EXPECT_TRUE(b.UntouchedFrom(2));
}

TEST(Decimal, Readers) {
    // A length of 0 means up to the end of the text, any other length is an upper limit. A point
    // is skipped, so "12.5" gives 125, while a colon ends the number. Ten digits already give
    // 0xFFFFFFFF, even for 1234567890, which would fit in 32 bits.
    struct Case {
        uint8_t len;
        const char* text;
        uint32_t value;
    } cases[] = {
        {0, "123456789", 123456789},
        {3, "123456789", 123},
        {0, "12.5", 125},
        {0, "007", 7},
        {0, "1234567890", 0xFFFFFFFF},
        {0, "12:30", 12},
        {0, "42", 42},
        {0, "", 0},
        {200, "1234567890123", 0xFFFFFFFF},
        {0, "123456789012345", 0xFFFFFFFF},
    };
    for (auto k : cases)
        EXPECT_EQ(DecCharToUint32(k.len, k.text), k.value) << k.text << " len " << int(k.len);

    EXPECT_EQ(My_atol("12.5"), 125u);
    EXPECT_EQ(Str2Int("x12"), 0u);
    EXPECT_EQ(Str2Int("2025-06"), 2025u);
    EXPECT_EQ(Str2Int(""), 0u);
    // Str2Int wraps where DecCharToUint32 saturates, so the two are not interchangeable for long
    // numbers.
    EXPECT_EQ(Str2Int("4294967296"), 0u);  // modulo 2^32
}

TEST(Decimal, FloatTextSplitsAtThePoint) {
    struct Case {
        const char* text;
        uint32_t whole, fraction;
    } cases[] = {{"12.5", 12, 5}, {"7", 7, 0},      {"1.500", 1, 500},
                 {"3.05", 3, 0},  {"0.0012", 0, 0}, {".25", 0, 25}};
    for (auto k : cases) {
        // The first two markers show that both results are written even when the text has no
        // point, as with "7"; the third guards the element behind them.
        uint32_t out[3] = {0xDEAD, 0xDEAD, 0xBEEF};
        FloatDecCharToInt(k.text, out);
        EXPECT_EQ(out[0], k.whole) << k.text;
        EXPECT_EQ(out[1], k.fraction) << k.text;
        EXPECT_EQ(out[2], 0xBEEFu);
    }
}

TEST(Decimal, PackedBcdDropsThePointAndStaysInTenBytes) {
    uint8_t out[16];
    memset(out, 0xEE, sizeof out);
    // The length counts characters, the point included, while the result counts bytes: five
    // characters hold four digits, which pack into two bytes.
    EXPECT_EQ(DecCharToPressBCD(5, "123.4", out), 2);
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(out[1], 0x34);
    EXPECT_EQ(DecCharToPressBCD(3, "987", out), 2);
    EXPECT_EQ(out[0], 0x98);
    EXPECT_EQ(out[1], 0x70);  // odd last digit
    EXPECT_EQ(out[2], 0xEE);

    const char* longText = "1234567890123456789012345678901234567890";
    memset(out, 0xEE, sizeof out);
    // Forty digits would need 20 bytes, but output stops at ten. The last byte holds digits 19 and
    // 20 of the text, 9 and 0.
    EXPECT_EQ(DecCharToPressBCD(40, longText, out), 10);
    EXPECT_EQ(out[9], 0x90);
    for (int i = 10; i < 16; ++i) EXPECT_EQ(out[i], 0xEE) << i;
}

// ---- Byte order, searching, strings ----

TEST(ByteOrder, SwapsAndJoins) {
    EXPECT_EQ(WordSwap(0x1234), 0x3412);
    EXPECT_EQ(SwapINT16(0xABCD), 0xCDAB);
    EXPECT_EQ(SwapINT32(0x12345678), 0x78563412u);
    // The first argument is the highest byte, in both joining functions.
    EXPECT_EQ(ByteToINT16(0x12, 0x34), 0x1234);
    EXPECT_EQ(ByteToINT32(0x12, 0x34, 0x56, 0x78), 0x12345678u);

    const uint8_t six[4] = {0xFF, 0x00, 0x40, 0x01};  // only the low six bits of each count
    uint8_t out[4] = {0, 0, 0, 0xEE};
    FourByte6BitTo3Byte8Bit(six, out);  // 111111 000000 000000 000001 = 0xFC0001
    // The first count supplies the top six bits of the 24-bit value, and the value is stored
    // lowest byte first.
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[1], 0x00);
    EXPECT_EQ(out[2], 0xFC);
    EXPECT_EQ(out[3], 0xEE);
}

TEST(Search, StringsAndArrays) {
    EXPECT_EQ(MyStrCmp("abc", "abc"), 0);
    EXPECT_EQ(MyStrCmp("", ""), 0);
    // The result says only equal or different. Both the shorter and the greater text give 0xFF, so
    // it cannot serve for sorting.
    EXPECT_EQ(MyStrCmp("abc", "abcd"), 0xFF);
    EXPECT_EQ(MyStrCmp("abd", "abc"), 0xFF);

    const char* text = "hello world";
    EXPECT_EQ(MyStrStr(text, "world"), text + 6);
    EXPECT_EQ(MyStrStr(text, "hello"), text);
    // An empty pattern is never found here, whereas the standard strstr would return the start of
    // the text.
    EXPECT_EQ(MyStrStr(text, ""), nullptr);
    EXPECT_EQ(MyStrStr("ab", "abc"), nullptr);

    EXPECT_EQ(MyStrChar(text, 'o'), text + 4);
    EXPECT_EQ(MyStrChar(text, '\0'), text + 11);
    EXPECT_EQ(MyStrChar(text, 'x'), nullptr);

    const uint8_t src[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    // A match may end exactly at the last byte searched.
    EXPECT_EQ(SearchArray(6, src, 2, Bytes("ef")), src + 4);
    EXPECT_EQ(SearchArray(4, src, 2, Bytes("cd")), src + 2);
    EXPECT_EQ(SearchArray(4, src, 2, Bytes("de")), nullptr);  // would reach past the four bytes searched
    EXPECT_EQ(SearchArray(6, src, 0, Bytes("")), nullptr);
    EXPECT_EQ(SearchArray(2, src, 3, Bytes("abc")), nullptr);

    char spaced[] = " a b  c ";
    // The text is closed up in place and its new length returned, hence the writable array instead
    // of a literal.
    EXPECT_EQ(IgnoreSpacebar(spaced), 3);
    EXPECT_STREQ(spaced, "abc");
}

// ---- Miscellaneous ----

TEST(Misc, BufferFillColourAndSigns) {
    Canvas c;
    SetBufferValue(c.b, 5, 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.b[i], 0);
    EXPECT_TRUE(c.UntouchedFrom(5));

    EXPECT_EQ(Rgb24ToRgb16(0, 0, 0), 0x0000);
    // Red and blue keep five bits and green six: full red is 31 << 11, full green 63 << 5 and full
    // blue 31.
    EXPECT_EQ(Rgb24ToRgb16(255, 255, 255), 0xFFFF);
    EXPECT_EQ(Rgb24ToRgb16(255, 0, 0), 0xF800);
    EXPECT_EQ(Rgb24ToRgb16(0, 255, 0), 0x07E0);
    EXPECT_EQ(Rgb24ToRgb16(0, 0, 255), 0x001F);

    EXPECT_EQ(my_abs(-5), 5u);
    EXPECT_EQ(my_abs(5), 5u);
    // The magnitude of INT32_MIN is 2^31, which only the unsigned result can hold.
    EXPECT_EQ(my_abs(INT32_MIN), 2147483648u);
    EXPECT_EQ(ConvertPN_Number(5), -5);
    // INT32_MIN has no positive counterpart in 32 bits and comes back unchanged, so a caller
    // cannot rely on the sign having changed.
    EXPECT_EQ(ConvertPN_Number(INT32_MIN), INT32_MIN);
}

TEST(Delay, OneMillisecondOfVirtualTimePerUnitAt100MHz) {
    // The delay is expected to match at this core clock, so the clock is set before the first
    // measurement.
    vmcu::setCoreClockHz(100'000'000);
    for (uint32_t ms : {0u, 1u, 3u}) {
        vmcu::Ticks before = vmcu::now();
        my_delay_ms(ms);
        // An exact comparison is possible because virtual time advances with the simulated work
        // and not with the load of the host.
        EXPECT_EQ(vmcu::now() - before, ms * vmcu::kTicksPerMs);
    }
}

}  // namespace
