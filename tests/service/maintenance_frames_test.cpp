// Maintenance frames on the remote's serial line (AA 75 ... answered by 55 7A ...): bytes in, bytes out, and
// what the FRAM and the NOR flash hold afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "service_board.h"

namespace service_test {
namespace {

namespace maint = t60svc::maint;

const Bytes kErrorFA = {0x55, 0x7A, 0xFA, 0x00, 0xD5};
const Bytes kErrorFB = {0x55, 0x7A, 0xFB, 0x00, 0xD4};

Bytes head(std::uint8_t cmd, std::size_t length) {
    return {0x55, 0x7A, cmd, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 0x00};
}

// The NOR image the runs start from: every page a different pattern, so a page read shows which page it was.
const Bytes& patternedNor() {
    static const Bytes nor = pattern(kNorSize, 7);
    return nor;
}

struct Case {
    const char* name;
    std::vector<std::pair<double, Bytes>> frames;  // virtual second, bytes
    Bytes expected;                                // everything the unit answers
    std::function<void(const BoardRun&)> check;    // the memories afterwards
};

std::string hex(const Bytes& b) {
    std::string s;
    char x[4];
    for (auto v : b) {
        std::snprintf(x, sizeof x, "%02X ", v);
        s += x;
    }
    return s;
}

void expectFramUnchanged(const BoardRun& r) {
    EXPECT_EQ(r.fram, Bytes(kFramSize, 0xFF));
}

void expectNorUnchanged(const BoardRun& r) {
    EXPECT_TRUE(r.nor == patternedNor()) << "the NOR flash changed";
}

std::vector<Case> cases() {
    const double t = kQuietAfterStart;
    const Bytes framData = {0xDE, 0xAD, 0xBE, 0xEF};
    const Bytes pageData = pattern(kPage, 99);
    return {
        {"FramWriteThenRead",
         {{t, maint::encode(maint::framWrite(0x0010, framData))},
          {t + 0.2, maint::encode(maint::framRead(0x0010, 4))}},
         concat({head(0x28, 0), head(0x28, 4), framData}),
         [=](const BoardRun& r) { EXPECT_EQ(slice(r.fram, 0x10, 4), framData); }},
        {"FramReadOfTheLargestReply",
         {{t, maint::encode(maint::framRead(0x0000, 262))}},
         concat({head(0x28, 262), Bytes(262, 0xFF)}),
         expectFramUnchanged},
        {"FramReadLargerThanAReplyIsRefused",
         {{t, maint::encode(maint::framRead(0x0000, 263))}},
         kErrorFA,
         {}},
        {"FramWriteWhoseLengthReachesPastTheFrameIsRefused",
         {{t, maint::encode(maint::Request{0x28, 'S', 'W', 0, 0x0020, 8, framData})}},
         kErrorFA,
         expectFramUnchanged},
        {"NoDeviceTypeReadsZeros",
         {{t, maint::encode(maint::Request{0x28, 'I', 'R', 0, 0, 4, {}})}},
         concat({head(0x28, 4), Bytes(4, 0x00)}),
         {}},
        {"TypeEIsAcceptedWithoutAction",
         {{t, Bytes{0xAA, 0x75, 0x28, 0x00, 0x08, 0x00, 0x45, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}},
         head(0x28, 0),
         [](const BoardRun& r) {
             expectFramUnchanged(r);
             expectNorUnchanged(r);
         }},
        {"NorPageRead",
         {{t, Bytes{0xAA, 0x75, 0x2A, 0x00, 0x08, 0x00, 0x46, 0x00, 0x52, 0x44, 0x03, 0x00, 0x00, 0x00}}},
         concat({head(0x2A, 256), slice(patternedNor(), 0x300, kPage)}),
         {}},
        {"NorPageProgramOfAnErasedPage",
         {{t, maint::encode(maint::norEraseBlock(0))},
          {t + 0.3, maint::encode(maint::norProgramPage(5, pageData))}},
         concat({head(0x2A, 0), head(0x2A, 0)}),
         [=](const BoardRun& r) {
             EXPECT_EQ(slice(r.nor, 0x500, kPage), pageData);
             EXPECT_EQ(slice(r.nor, 0x400, kPage), Bytes(kPage, 0xFF));
         }},
        // Programming only clears bits: over other data the page reads back wrong, and the unit says so.
        {"NorPageProgramOverOtherDataGetsTheErrorReply",
         {{t, maint::encode(maint::norProgramPage(5, pageData))}},
         kErrorFA,
         [=](const BoardRun& r) {
             Bytes programmed(kPage);
             for (std::size_t i = 0; i < kPage; i++) programmed[i] = patternedNor()[0x500 + i] & pageData[i];
             EXPECT_EQ(slice(r.nor, 0x500, kPage), programmed);
             EXPECT_EQ(slice(r.nor, 0x400, kPage), slice(patternedNor(), 0x400, kPage));
         }},
        // The chip ignores address bits above its size: a range past the end of a memory would land at its
        // start. Such a request is refused and changes nothing.
        {"FramReadReachingPastTheEndIsRefused",
         {{t, maint::encode(maint::framRead(0x3FE, 4))}},
         kErrorFA,
         {}},
        {"FramReadPastTheEndIsRefused", {{t, maint::encode(maint::framRead(0x400, 1))}}, kErrorFA, {}},
        {"FramWriteReachingPastTheEndIsRefused",
         {{t, maint::encode(maint::framWrite(0x3FF, {0x12, 0x34}))}},
         kErrorFA,
         expectFramUnchanged},
        {"FramWritePastTheEndIsRefused",
         {{t, maint::encode(maint::framWrite(0x400, {0x12}))},
          {t + 0.2, maint::encode(maint::framWrite(0xFFFF, {0x12}))}},
         concat({kErrorFA, kErrorFA}),
         expectFramUnchanged},
        {"NorPageReadPastTheEndIsRefused", {{t, maint::encode(maint::norReadPage(8192))}}, kErrorFA, {}},
        {"NorPageProgramPastTheEndIsRefused",
         {{t, maint::encode(maint::norProgramPage(8192, pageData))},
          {t + 0.2, maint::encode(maint::norProgramPage(0xFFFF, pageData))}},
         concat({kErrorFA, kErrorFA}),
         expectNorUnchanged},
        // Block 32 would erase block 0, block 63 the parameter record's block 31, block 256 (one byte on the
        // wire) block 0 again.
        {"NorBlockErasePastTheEndIsRefused",
         {{t, maint::encode(maint::norEraseBlock(32))},
          {t + 0.2, maint::encode(maint::norEraseBlock(63))},
          {t + 0.4, maint::encode(maint::norEraseBlock(256))}},
         concat({kErrorFA, kErrorFA, kErrorFA}),
         expectNorUnchanged},
        // Each flash command is answered once the chip has finished it; one that arrives meanwhile is served
        // after it, not dropped.
        {"PageProgramSentDuringABlockEraseIsDoneAfterIt",
         {{t, maint::encode(maint::norEraseBlock(1))},
          {t + 0.035, maint::encode(maint::norProgramPage(256, pageData))}},
         concat({head(0x2A, 0), head(0x2A, 0)}),
         [=](const BoardRun& r) {
             EXPECT_EQ(slice(r.nor, 0x10000, kPage), pageData);
             EXPECT_EQ(slice(r.nor, 0x10000 + kPage, 0x10000 - kPage), Bytes(0x10000 - kPage, 0xFF));
         }},
        {"NorProgramWithLessThanAPageIsRefused",
         {{t, maint::encode(maint::norProgramPage(5, Bytes(100, 0x00)))}},
         kErrorFA,
         expectNorUnchanged},
        {"NorBlockErase",
         {{t, maint::encode(maint::norEraseBlock(1))}},
         head(0x2A, 0),
         [](const BoardRun& r) {
             EXPECT_EQ(slice(r.nor, 0x10000, 0x10000), Bytes(0x10000, 0xFF));
             EXPECT_EQ(slice(r.nor, 0xFF00, kPage), slice(patternedNor(), 0xFF00, kPage));
             EXPECT_EQ(slice(r.nor, 0x20000, kPage), slice(patternedNor(), 0x20000, kPage));
         }},
        {"UnknownCommandBelow0x80", {{t, Bytes{0xAA, 0x75, 0x10, 0x00, 0x00, 0x00}}}, kErrorFA, {}},
        {"UnknownCommandFrom0x80", {{t, Bytes{0xAA, 0x75, 0x82, 0x00, 0x00, 0x00}}}, kErrorFB, {}},
        {"UnknownTypeUnderTheNorCommand",
         {{t, Bytes{0xAA, 0x75, 0x2A, 0x00, 0x08, 0x00, 0x58, 0x00, 0x52, 0x00, 0x00, 0x00, 0x00, 0x00}}},
         kErrorFA,
         expectNorUnchanged},
        {"UnknownReadSelectorGivesAnEmptyReply",
         {{t, maint::encode(maint::Request{0x2A, 'F', 'R', 'X', 0, 0, {}})}},
         head(0x2A, 0),
         {}},
        {"RequestShorterThanItsRecordIsRefused",
         {{t, Bytes{0xAA, 0x75, 0x28, 0x00, 0x08, 0x00, 0x53}}},
         kErrorFA,
         {}},
        {"ForeignFrameIsDroppedAndTheNextOneServed",
         {{t, Bytes{0x01, 0x02, 0x03}}, {t + 0.2, maint::encode(maint::framRead(0x0000, 2))}},
         concat({head(0x28, 2), Bytes(2, 0xFF)}),
         {}},
        // 10 ms apart is no frame end: one frame, of which only the first request is served.
        {"TwoRequestsTenMillisecondsApartMerge",
         {{t, maint::encode(maint::framRead(0x0000, 1))},
          {t + 0.010, maint::encode(maint::framWrite(0x0000, {0x55}))}},
         concat({head(0x28, 1), Bytes{0xFF}}),
         expectFramUnchanged},
        // A 40 ms pause inside a request ends the frame: the head is too short and refused, the rest dropped.
        {"PauseInsideARequestSplitsIt",
         {{t, slice(maint::encode(maint::framRead(0x0000, 4)), 0, 8)},
          {t + 0.040, slice(maint::encode(maint::framRead(0x0000, 4)), 8, 7)}},
         kErrorFA,
         {}},
    };
}

class MaintenanceFrames : public ::testing::TestWithParam<Case> {};

TEST_P(MaintenanceFrames, AnswerAndMemories) {
    const Case& c = GetParam();
    ServiceBoard board;
    board.nor = patternedNor();
    for (const auto& [at, bytes] : c.frames) board.send(at, bytes);
    const BoardRun r = board.run(kQuietAfterStart + 1.0);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(hex(r.replies), hex(c.expected));
    if (c.check) c.check(r);
}

INSTANTIATE_TEST_SUITE_P(Table, MaintenanceFrames, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The status reply carries the identity the unit reported at start-up ("Flash Test Data:" and the identity
// bytes from the last one on).
TEST(MaintenanceStatus, StatusRegisterAndIdentity) {
    ServiceBoard board;
    board.send(kQuietAfterStart, maint::encode(maint::norStatus()));
    const BoardRun r = board.run(kQuietAfterStart + 1.0);
    ASSERT_EQ(r.replies.size(), 11u) << hex(r.replies);
    EXPECT_EQ(slice(r.replies, 0, 6), head(0x2A, 5));
    EXPECT_EQ(r.replies[6], 0x00) << "the chip is not busy";
    const std::string report = "Flash Test Data:";
    const auto at = std::search(r.serial.begin(), r.serial.end(), report.begin(), report.end());
    ASSERT_NE(at, r.serial.end());
    const Bytes model(at + static_cast<std::ptrdiff_t>(report.size()),
                      at + static_cast<std::ptrdiff_t>(report.size()) + 3);
    EXPECT_EQ(slice(r.replies, 7, 3), (Bytes{model[2], model[1], model[0]}));
    EXPECT_EQ(r.replies[10], 0x00);
}

// An erase is answered once the chip has finished: a status request sent meanwhile is answered after it and
// finds the chip ready.
TEST(MaintenanceStatus, ReadyOnceAnEraseIsAnswered) {
    ServiceBoard board;
    board.send(kQuietAfterStart, maint::encode(maint::norEraseBlock(2)));
    board.send(kQuietAfterStart + 0.035, maint::encode(maint::norStatus()));
    const BoardRun r = board.run(kQuietAfterStart + 1.0);
    ASSERT_EQ(r.replies.size(), 6u + 11u) << hex(r.replies);
    EXPECT_EQ(slice(r.replies, 0, 6), head(0x2A, 0));
    EXPECT_EQ(r.replies[6 + 6] & 0x01, 0x00) << hex(r.replies);
}

}  // namespace
}  // namespace service_test
