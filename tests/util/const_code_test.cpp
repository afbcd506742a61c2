// The product information block as a tool sees it: bytes at fixed offsets from its start.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "Algol.h"
#include "ConstCode.h"
#include "RTC.h"

namespace {

const uint8_t* Image() {
    return reinterpret_cast<const uint8_t*>(&ProductInfo);
}

// Puts a word together lowest byte first, whatever the byte order of the host: 00 01 00 00 at
// 0x030 reads as 256. The last byte is widened before its shift because a value of 0x80 or more
// would otherwise reach the sign bit of an int.
uint32_t WordAt(size_t offset) {
    const uint8_t* p = Image() + offset;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The text of a field: its bytes up to the NUL, which must lie inside the field, and zero padding after it.
std::string FieldText(size_t offset, size_t size) {
    const char* p = reinterpret_cast<const char*>(Image() + offset);
    // strnlen stops at the field's end, so a field without its NUL is reported and the search does
    // not run on into the next one.
    size_t len = strnlen(p, size);
    EXPECT_LT(len, size) << "field at " << offset << " lacks its NUL";
    for (size_t i = len; i < size; ++i) EXPECT_EQ(p[i], 0) << "padding at " << offset + i;
    return std::string(p, len);
}

bool AllZero(size_t offset, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (Image()[offset + i] != 0) return false;
    return true;
}

TEST(ProductInfo, BlockSizeAndAddress) {
    // The last text starts at 0x180 and takes 16 bytes, which ends the block at 0x190. A field
    // added or resized anywhere would shift the offsets an outside tool relies on.
    EXPECT_EQ(sizeof ProductInfo, 0x190u);
    EXPECT_EQ(CONST_BASE_ADDR, 0x08006000UL);
}

TEST(ProductInfo, FixedTextsAtTheirOffsets) {
    struct Case {
        size_t offset, size;
        const char* text;
    } cases[] = {
        {0x020, 16, "T60"},
        {0x054, 12, "STM32F412RE"},
        {0x060, 16, "NONE"},
        {0x070, 16, "NONE"},
        {0x0E0, 16, "NONE"},
        {0x140, 59, "Model: T60  ,MCU: STM32F412RE,HardVer:1.0,SoftVer:1.0.0\r\n"},
        {0x180, 16, "H_0.1.0 S_1.0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(FieldText(c.offset, c.size), c.text) << "offset " << c.offset;
    // 57 characters and their NUL take 58 of the 59 bytes in this field, so a version text may
    // grow by one character at most.
    EXPECT_EQ(strlen(pconstModelVersion), 57u);
}

TEST(ProductInfo, NumbersAndReservedAreas) {
    EXPECT_TRUE(AllZero(0x000, 0x20));  // MD5, sums, length, CheckSum2
    EXPECT_EQ(WordAt(0x030), 256u);
    EXPECT_EQ(WordAt(0x034), 512u);
    EXPECT_EQ(WordAt(0x038), 100u);
    // This stretch reaches from the end of the last 16-byte field at 0x0E0 to the model text at
    // 0x140.
    EXPECT_TRUE(AllZero(0x0F0, 0x50));
}

TEST(ProductInfo, FamilyDefaultsHaveTheirForms) {
    // Only the form of these defaults is checked, so their values can change without touching the
    // test. The pattern asks for one to three digits per group and does not limit a group to 255.
    EXPECT_TRUE(std::regex_match(FieldText(0x080, 32), std::regex(R"(\d{1,3}(\.\d{1,3}){3}:\d{1,5})")));
    EXPECT_TRUE(std::regex_match(FieldText(0x0A0, 32), std::regex(R"([a-z0-9.-]+\.[a-z]+)")));
    EXPECT_TRUE(std::regex_match(FieldText(0x0C0, 16), std::regex(R"(\d+)")));
    EXPECT_TRUE(std::regex_match(FieldText(0x0D0, 16), std::regex(R"(\d+)")));
}

TEST(ProductInfo, BuildDateAndTimeInCompilerForm) {
    std::string date = FieldText(0x03C, 12), time = FieldText(0x048, 12);
    // The compiler pads a one-digit day with a blank, as in "Jun  3 2025"; the text therefore
    // always has 11 characters and fills its 12-byte field with the NUL.
    EXPECT_TRUE(std::regex_match(date, std::regex(R"((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) )"
                                                  R"(( [1-9]|[12][0-9]|3[01]) 20\d\d)")))
        << date;
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(([01]\d|2[0-3]):[0-5]\d:[0-5]\d)"))) << time;
    // The conversion answers 0 for texts it cannot accept, so any other value shows that it can
    // read this compiler's form.
    EXPECT_NE(Rtc.KeilDateTimeToSecond(pCompileDate, pCompileTime), 0u);
}

TEST(ProductInfo, PointersReachTheFields) {
    // Addresses are compared, not contents: a pointer to an equal text stored elsewhere must fail.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(pModel), Image() + 0x020);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(pHardVersion), Image() + 0x030);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(pSoftVersion), Image() + 0x034);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(pCompileDT), Image() + 0x038);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(pCompileDate), Image() + 0x03C);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(pCompileTime), Image() + 0x048);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(pconstModelVersion), Image() + 0x140);
}

// The version text of the upload handshake is built from these pieces.
TEST(ProductInfo, VersionTextForAKnownBuildMoment) {
    char text[49] = "";
    // Ten digits for the largest 32-bit number and the terminating zero.
    char number[11];
    strcat(text, pModel);
    // The build moment is a fixed one instead of the block's own date, because the expected text
    // would otherwise change with every build.
    for (uint32_t v : {*pHardVersion, *pSoftVersion, Rtc.KeilDateTimeToSecond("Jun  3 2025", "20:52:27")}) {
        Int32ToDecChar(v, number);
        strcat(text, ",");
        strcat(text, number);
    }
    EXPECT_STREQ(text, "T60,256,512,802299147");
}

}  // namespace
