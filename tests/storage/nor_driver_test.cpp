// The NOR flash driver on the virtual board: the bytes each operation puts on the bus, waiting for the chip,
// and the verified erase and program with their repair, observed on the chip model and the serial output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "DFF_25x00.h"
#include "SPI.h"
#include "byte_pattern.h"
#include "gbk.h"
#include "storage_boot.h"
#include "vmcu/cpu.h"

namespace {

using namespace storage_test;
using Bytes = std::vector<std::uint8_t>;
using Frames = std::vector<Bytes>;
using vdev::NorFlash;

// Builds the expected outgoing frame of a read: the command part, then one 0xFF for each byte
// clocked in.
Bytes withReads(Bytes head, std::size_t reads) {
    head.insert(head.end(), reads, 0xFF);
    return head;
}

// A page of test data.
Bytes pattern(unsigned seed) {
    // Equal seeds have to give equal bytes, because the tests call this again to compare with the
    // chip's contents.
    return test_support::pattern(NorFlash::kPageSize, seed);
}

// Points into the chip's own memory, past the bus. Writes through it are not bound by flash rules,
// so they can set up any contents. A sector has 16 pages: sector 510 starts at page 8160.
std::uint8_t* page(vboard::t60::Board& c, std::uint32_t n) {
    return c.nor->data() + n * NorFlash::kPageSize;
}

Bytes pageBytes(vboard::t60::Board& c, std::uint32_t n) {
    return Bytes(page(c, n), page(c, n) + 256);
}

// Frames other than status reads, in order.
Frames commands(const BootResult& r) {
    Frames out;
    // The number of status polls depends on timing, so they are left out to make the rest
    // comparable exactly. The test for an empty frame must come before the access to its first
    // byte.
    for (const auto& f : r.norFrames)
        if (f.mosi.empty() || f.mosi[0] != 0x05) out.push_back(f.mosi);
    return out;
}

// Matches by prefix: {0x03} counts all page reads, whereas {0x20, 0x1F, 0xE0, 0x00} counts erases
// of sector 510 alone. The size test keeps std::equal from reading past a short frame.
std::size_t count(const Frames& fs, const Bytes& head) {
    return std::count_if(fs.begin(), fs.end(), [&](const Bytes& f) {
        return f.size() >= head.size() && std::equal(head.begin(), head.end(), f.begin());
    });
}

struct Sequence {
    const char* name;
    // A plain function pointer, so the table's lambdas cannot capture and use static or local
    // data.
    void (*op)();
    Frames expected;
};

class NorDriverSequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(NorDriverSequence, SendsTheseFrames) {
    vboard::t60::Board board;
    BootResult r = runBoot(board, inTask([op = GetParam().op] { op(); }));
    ASSERT_TRUE(r.completed);
    // Compares all frames, status reads included, so an operation that began to poll the chip by
    // itself would fail here.
    EXPECT_EQ(mosiOf(r.norFrames), GetParam().expected);
    EXPECT_TRUE(r.framFrames.empty());
}

// At namespace scope, so that the capture-less PageProgram lambda can reach it.
const Bytes kData = pattern(1);

// Page, sector and block numbers become 24-bit byte addresses, high byte first. Page 8160 * 256
// and sector 510 * 4096 both give 0x1FE000; block 3 * 65536 gives 0x030000.
INSTANTIATE_TEST_SUITE_P(
    Operations, NorDriverSequence,
    ::testing::Values(Sequence{"PageReadOfTheRecordPage",
                               [] {
                                   static std::uint8_t buf[256];
                                   DFF.PageRead(8160, buf);
                               },
                               {withReads({0x03, 0x1F, 0xE0, 0x00}, 256)}},
                      Sequence{
                          "SectorErase510", [] { DFF.SectorErase(510); }, {{0x06}, {0x20, 0x1F, 0xE0, 0x00}}},
                      Sequence{"BlockErase3", [] { DFF.BlockErase(3); }, {{0x06}, {0xD8, 0x03, 0x00, 0x00}}},
                      Sequence{"ChipErase", [] { DFF.ChipErase(); }, {{0x06}, {0xC7}}},
                      Sequence{"PageProgram", [] { DFF.PageProgram(0x1234, kData.data()); },
                               [] {
                                   // Page 0x1234 starts at byte 0x123400. The lambda is called on
                                   // the spot, because a braced list cannot splice in the 256 data
                                   // bytes.
                                   Bytes f{0x02, 0x12, 0x34, 0x00};
                                   f.insert(f.end(), kData.begin(), kData.end());
                                   return Frames{{0x06}, f};
                               }()},
                      Sequence{"ReadStatusRegister", [] { DFF.ReadStatusRegister(); }, {{0x05, 0xFF}}},
                      Sequence{"WriteStatusRegister", [] { DFF.WriteStatusRegister(0x1C); }, {{0x01, 0x1C}}},
                      Sequence{"ReadJedecId",
                               [] {
                                   std::uint8_t id[3];
                                   DFF.ReadJEDEC_ID(id);
                               },
                               {{0x9F, 0xFF, 0xFF, 0xFF}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NorDriver, SomeBlockEraseErasesConsecutiveBlocksWaitingForEach) {
    vboard::t60::Board board;
    // Starts with all bits programmed, so that erased areas stand out.
    std::memset(board.nor->data(), 0x00, NorFlash::kSize);
    BootResult r = runBoot(board, inTask([] { DFF.SomeBlockErase(30, 2); }));
    ASSERT_TRUE(r.completed);
    // Blocks 30 and 31 are the last two of the 2 MiB chip. A busy flash ignores an erase command,
    // so the second block ends up erased only if the driver waits for the first.
    EXPECT_EQ(commands(r), (Frames{{0x06}, {0xD8, 30, 0, 0}, {0x06}, {0xD8, 31, 0, 0}}));
    const std::uint8_t* mem = board.nor->data();
    // The last byte in front of block 30 shows that the erase does not reach downwards.
    EXPECT_EQ(mem[30 * 65536 - 1], 0x00);
    EXPECT_TRUE(
        std::all_of(mem + 30 * 65536, mem + NorFlash::kSize, [](std::uint8_t b) { return b == 0xFF; }));
}

TEST(NorDriver, JugeModelRecordsAndReportsTheIdentity) {
    vboard::t60::Board board;
    board.nor->setJedecId({0x01, 0x02, 0x03});
    BootResult r = runBoot(board, atStart([] {
                               std::uint8_t unused[4];
                               note(1, DFF.JugeModel(unused));
                               note(2, Df.Model);
                           }));
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.last(1), 0);
    // The first identity byte becomes the highest of the three: 01 02 03 is stored as 0x00010203.
    EXPECT_EQ(r.notes.last(2), 0x00010203);
    // The report carries the number's four bytes lowest first, ending in a zero byte. The explicit
    // length of 22 (16 + 4 + 2) keeps the string from being cut there.
    EXPECT_EQ(r.queued, std::string("Flash Test Data:\x03\x02\x01\x00\r\n", 22));
}

TEST(NorDriver, WaitOnAChipThatStaysBusyGivesUpAfterTheGivenReadings) {
    vboard::t60::Board board;
    board.nor->setStuckBusy(true);
    BootResult r = runBoot(board, inTask([] {
                               const vmcu::Ticks t0 = vmcu::now();
                               note(1, DFF.WaitDFFok(10));
                               note(2, static_cast<std::int64_t>(vmcu::now() - t0));
                           }));
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.last(1), 1);
    // The argument is the number of status readings, and running out of them returns 1.
    EXPECT_EQ(mosiOf(r.norFrames), Frames(10, Bytes{0x05, 0xFF}));
    // About a millisecond passes per reading; ten readings have at least nine gaps between them.
    EXPECT_GE(r.notes.last(2), static_cast<std::int64_t>(9 * vmcu::kTicksPerMs));
    EXPECT_LE(r.notes.last(2), static_cast<std::int64_t>(11 * vmcu::kTicksPerMs));
}

TEST(NorDriver, WaitReturnsAsSoonAsTheChipIsReady) {
    vboard::t60::Board board;
    BootResult r = runBoot(board, inTask([] {
                               DFF.SectorErase(3);
                               // Taken after the erase command is out, so the difference covers
                               // the waiting alone.
                               const vmcu::Ticks t0 = vmcu::now();
                               note(1, DFF.WaitDFFok(100));
                               note(2, static_cast<std::int64_t>(vmcu::now() - t0));
                           }));
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.last(1), 0);
    // The modelled sector erase takes about 45 ms. The limit of 100 readings would allow roughly
    // 100 ms, so this window shows that the wait ends with the busy flag; its width allows for the
    // polling interval.
    EXPECT_GE(r.notes.last(2), static_cast<std::int64_t>(44 * vmcu::kTicksPerMs));
    EXPECT_LE(r.notes.last(2), static_cast<std::int64_t>(47 * vmcu::kTicksPerMs));
}

// The verified erase: attempts are counted by the erase commands sent to a sector the chip refuses to erase
// (its block is protected).
struct EraseAttempts {
    // Passed to SectorEraseWaitOK as the requested number of attempts.
    std::uint8_t times;
    std::size_t attempts;
};

class NorDriverEraseAttempts : public ::testing::TestWithParam<EraseAttempts> {};

TEST_P(NorDriverEraseAttempts, GivesUpAfterTheAllowedAttempts) {
    vboard::t60::Board board;
    // One programmed byte inside sector 510 is enough to make each verification fail while the
    // erase is refused.
    page(board, 8160)[17] = 0x00;
    BootResult r = runBoot(board, inTask([times = GetParam().times] {
                               // WriteStatusRegister sends its command without a write enable, so
                               // the latch has to be set by hand in a separate frame first.
                               DF_CSEnable;
                               SPI.WriteByte(DF_CMD_WRITE_ENABLE);
                               DF_CSDisable;
                               DFF.WriteStatusRegister(0x04);  // protect the top 64 KiB
                               // The status write must be over before the erase starts, or the
                               // chip would still be busy with it.
                               DFF.WaitDFFok(20);
                               note(1, DFF.SectorEraseWaitOK(510, times));
                           }));
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.last(1), 1);
    EXPECT_EQ(count(commands(r), {0x20, 0x1F, 0xE0, 0x00}), GetParam().attempts);
    // Confirms that the protection really held and the attempts failed for that reason.
    EXPECT_EQ(page(board, 8160)[17], 0x00);
}

// Requests from 1 to 10 are used as given; 0 and 11 lie just outside and fall back to 3.
INSTANTIATE_TEST_SUITE_P(Times, NorDriverEraseAttempts,
                         ::testing::Values(EraseAttempts{0, 3}, EraseAttempts{11, 3}, EraseAttempts{2, 2},
                                           EraseAttempts{10, 10}));

TEST(NorDriver, VerifiedEraseStopsReadingAtTheFirstByteLeftAndSucceedsWhenAllIsErased) {
    vboard::t60::Board board;
    // Sector 2 starts at page 2 * 16 = 32, byte address 0x002000.
    std::memset(page(board, 32), 0x00, 4096);
    BootResult r = runBoot(board, inTask([] { note(1, DFF.SectorEraseWaitOK(2, 5)); }));
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.last(1), 0);
    Frames cmds = commands(r);
    EXPECT_EQ(count(cmds, {0x20, 0x00, 0x20, 0x00}), 1u);
    // 4096 bytes in reads of 256 make 16 frames. A second round of verification would raise this
    // count.
    EXPECT_EQ(count(cmds, {0x03}), 16u);  // the whole sector read back once
    EXPECT_TRUE(std::all_of(page(board, 32), page(board, 48), [](std::uint8_t b) { return b == 0xFF; }));
}

// The reports of the verified program, as the firmware sends them.
const std::string kStoredOk = gbk("保存FLASH数据正确\r\n");
// A repair begins with this message and kSavingSector, once each. Each attempt then sends
// kErasing, kRewriting and kWritingPage, and closes with kRestoredOk or kRestoredWrong.
const std::string kNotStored = gbk("flash 没保存正确\r\n");
const std::string kSavingSector = gbk("把当前扇区数据暂存在内存\r\n");
const std::string kErasing = gbk("擦除当前扇区\r\n");
const std::string kRewriting = gbk("使用已保存的内存数据重新写当前扇区\r\n");
// Sent after kRewriting when a saved neighbour page does not read back as it was.
const std::string kRewriteWrong = gbk("回写曾经保存在当前扇区数据有误\r\n");
const std::string kWritingPage = gbk("写当前页要保存的数据\r\n");
const std::string kRestoredOk = gbk("重新保存FLASH数据正确\r\n");
const std::string kRestoredWrong = gbk("重新保存FLASH数据错误\r\n");
// Plain ASCII, which is the same in GBK, so it needs no conversion.
const std::string kGiveUp = "flash write error\r\n";

std::string concat(std::initializer_list<std::string> parts) {
    std::string s;
    for (const auto& p : parts) s += p;
    return s;
}

BootResult programVerified(vboard::t60::Board& board, std::uint32_t pageNo, const Bytes& data,
                           std::uint8_t times = 3) {
    // The capture copies the data into the closure, so data.data() refers to bytes that live as
    // long as the task body does. The driver's result, 0 or 1, is filed under 1.
    return runBoot(board, inTask([=] { note(1, DFF.PageProgramWaitOK(pageNo, data.data(), times)); }));
}

TEST(NorDriverVerifiedProgram, ErasedPageSucceedsAtOnceWithOneMessage) {
    vboard::t60::Board board;
    BootResult r = programVerified(board, 8160, pattern(3));
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.last(1), 0);
    EXPECT_EQ(r.queued, kStoredOk);
    EXPECT_EQ(pageBytes(board, 8160), pattern(3));
    // Programming an erased page needs no erase, so the sector must not see one.
    EXPECT_EQ(count(commands(r), {0x20}), 0u);
}

TEST(NorDriverVerifiedProgram, FirstPageOfASectorWithOldDataIsRewrittenAfterAnErase) {
    vboard::t60::Board board;
    // Programming can only turn 1 bits into 0, so a page of zeros cannot take the pattern and the
    // first verification fails.
    std::memset(page(board, 8160), 0x00, 256);
    BootResult r = programVerified(board, 8160, pattern(4));
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.last(1), 0);
    EXPECT_EQ(r.queued, concat({kNotStored, kSavingSector, kErasing, kRewriting, kWritingPage, kRestoredOk}));
    EXPECT_EQ(pageBytes(board, 8160), pattern(4));
}

// The repair keeps every other page of the sector, in front of the target and behind it.
TEST(NorDriverVerifiedProgram, RepairOfAPageKeepsEveryOtherPageOfItsSector) {
    vboard::t60::Board board;
    // Sector 5 covers pages 80 to 95. Each page gets its own seed, so pages restored to the wrong
    // place would show up too.
    for (std::uint32_t j = 0; j < 16; ++j) std::memcpy(page(board, 80 + j), pattern(50 + j).data(), 256);
    // Pages 79 and 96 belong to sectors 4 and 6, which the repair must not erase.
    page(board, 79)[0] = 0x11;  // neighbours outside the sector stay as they are
    page(board, 96)[0] = 0x22;
    BootResult r = programVerified(board, 85, pattern(9));
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.last(1), 0);
    EXPECT_EQ(r.queued, concat({kNotStored, kSavingSector, kErasing, kRewriting, kWritingPage, kRestoredOk}));
    for (std::uint32_t j = 0; j < 16; ++j) {
        // Page 85 is the target and holds the new data instead of its old pattern.
        if (j == 5) continue;
        EXPECT_EQ(pageBytes(board, 80 + j), pattern(50 + j)) << "page " << j << " of the sector";
    }
    EXPECT_EQ(pageBytes(board, 85), pattern(9));
    EXPECT_EQ(page(board, 79)[0], 0x11);
    EXPECT_EQ(page(board, 96)[0], 0x22);
}

TEST(NorDriverVerifiedProgram, AWeakProgramIsRepairedByTheNextAttempt) {
    vboard::t60::Board board;
    // The count of 1 limits the fault to a single program, so the repair attempt finds a working
    // chip.
    board.nor->injectProgramFault(200, 0x40, 1);
    // Page 201 shares sector 12, pages 192 to 207, with the target and has to survive the erase of
    // the repair.
    std::memcpy(page(board, 201), pattern(7).data(), 256);
    // All-zero data requires each bit to be programmed, so a bit that fails cannot hide behind a 1
    // in the data.
    BootResult r = programVerified(board, 200, Bytes(256, 0x00));
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.last(1), 0);
    EXPECT_EQ(r.queued, concat({kNotStored, kSavingSector, kErasing, kRewriting, kWritingPage, kRestoredOk}));
    EXPECT_EQ(pageBytes(board, 200), Bytes(256, 0x00));
    EXPECT_EQ(pageBytes(board, 201), pattern(7));
}

TEST(NorDriverVerifiedProgram, ASavedPageThatWillNotRestoreIsReportedOnceAndTheOthersStillRestored) {
    vboard::t60::Board board;
    std::memset(page(board, 8160), 0x00, 256);
    std::memcpy(page(board, 8162), pattern(1).data(), 256);
    std::memcpy(page(board, 8163), pattern(1).data(), 256);
    std::memcpy(page(board, 8170), pattern(3).data(), 256);
    // Without a count the fault persists, so these two neighbours also fail while being written
    // back. Their contents were placed directly in memory and are intact until the erase.
    board.nor->injectProgramFault(8162, 0x01);
    board.nor->injectProgramFault(8163, 0x01);
    BootResult r = programVerified(board, 8160, pattern(2));
    ASSERT_TRUE(r.completed);
    // The result describes the target page alone: it is stored correctly, so the call succeeds
    // although two neighbours were lost.
    EXPECT_EQ(r.notes.last(1), 0);
    // Two pages fail, yet kRewriteWrong appears once.
    EXPECT_EQ(r.queued, concat({kNotStored, kSavingSector, kErasing, kRewriting, kRewriteWrong, kWritingPage,
                                kRestoredOk}));
    EXPECT_EQ(pageBytes(board, 8160), pattern(2));
    // Page 8170 comes after the failing pages, so the restoring loop must go on past them.
    EXPECT_EQ(pageBytes(board, 8170), pattern(3));
}

TEST(NorDriverVerifiedProgram, AChipThatNeverProgramsEndsWithTheGiveUpMessage) {
    vboard::t60::Board board;
    board.nor->injectProgramFault(NorFlash::kAnyPage, 0xFF);
    BootResult r = programVerified(board, 8160, pattern(5), 3);
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.last(1), 1);
    // kRewriteWrong is missing because the other pages of the sector were erased: a page of 0xFF
    // has no bits to program and cannot come back wrong.
    const std::string attempt = concat({kErasing, kRewriting, kWritingPage, kRestoredWrong});
    // The sector is saved once, before the first attempt. Saving it again after an erase would
    // replace the kept data with what the failed attempt left.
    EXPECT_EQ(r.queued, concat({kNotStored, kSavingSector, attempt, attempt, attempt, kGiveUp}));
    EXPECT_EQ(count(commands(r), {0x20, 0x1F, 0xE0, 0x00}), 3u);
}

TEST(NorDriverVerifiedProgram, TimesOutsideOneToTenMeanThreeAttempts) {
    vboard::t60::Board board;
    board.nor->injectProgramFault(NorFlash::kAnyPage, 0xFF);
    // A request for 0 attempts. Page 16 is the first of sector 1, so the erases counted below go
    // to 0x001000.
    BootResult r = programVerified(board, 16, pattern(5), 0);
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.last(1), 1);
    EXPECT_EQ(count(commands(r), {0x20, 0x00, 0x10, 0x00}), 3u);
}

}  // namespace
