// The FRAM driver on the virtual board: frames on the bus, the chip's contents, and the bus lock it holds
// through its pause after a write.
#include <gtest/gtest.h>

#include <cstring>

#include "DFE_25x00.h"
#include "DFF_25x00.h"
#include "FreeRTOS.h"
#include "storage_boot.h"
#include "vmcu/cpu.h"
#include "task.h"

namespace {

using namespace storage_test;
using Bytes = std::vector<std::uint8_t>;
using Frames = std::vector<Bytes>;

TEST(FramDriver, WriteSendsEnableDataAndDisableInThreeFrames) {
    vboard::t60::Board board;
    BootResult r = runBoot(board, inTask([] {
                               const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
                               // note() files a value under a number, so the result reaches the
                               // assertions after the run through r.notes.
                               note(1, DFE.Write(0x0076, 8, data));
                           }));
    // Fatal, because the frames and notes of a run that did not finish say nothing about the
    // driver.
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.last(1), 0);
    // Write enable, the data frame with its address high byte first, then write disable. Each
    // needs its own chip-select frame, which the nested lists show.
    EXPECT_EQ(mosiOf(r.framFrames), (Frames{{0x06}, {0x02, 0x00, 0x76, 1, 2, 3, 4, 5, 6, 7, 8}, {0x04}}));
    EXPECT_TRUE(r.norFrames.empty());
    // Ten bytes from 0x75 to 0x7E: the eight written ones with an untouched neighbour on each
    // side.
    EXPECT_EQ(Bytes(board.fram->data() + 0x75, board.fram->data() + 0x7F),
              (Bytes{0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF}));
}

TEST(FramDriver, ReadSendsTheAddressAndClocksInTheBytes) {
    vboard::t60::Board board;
    // Fills the chip's memory directly, so the read is tested without depending on the driver's
    // write.
    for (unsigned i = 0; i < 16; ++i) board.fram->data()[0x10 + i] = static_cast<std::uint8_t>(0xA0 + i);
    BootResult r = runBoot(board, inTask([] {
                               std::uint8_t data[16];
                               note(1, DFE.Read(0x0010, 16, data));
                               // Repeated notes under one number keep their order; values(2) later
                               // returns all sixteen.
                               for (std::uint8_t b : data) note(2, b);
                           }));
    ASSERT_TRUE(r.completed);
    Bytes expectedFrame{0x03, 0x00, 0x10};
    // The driver sends 0xFF for each byte it clocks in, so the outgoing frame has sixteen of them
    // after the address.
    expectedFrame.insert(expectedFrame.end(), 16, 0xFF);
    EXPECT_EQ(mosiOf(r.framFrames), Frames{expectedFrame});
    std::vector<std::int64_t> expected;
    for (unsigned i = 0; i < 16; ++i) expected.push_back(0xA0 + i);
    EXPECT_EQ(r.notes.values(2), expected);
}

TEST(FramDriver, EmptyWriteStillSendsItsFramesAndPausesTwoTicks) {
    vboard::t60::Board board;
    BootResult r = runBoot(board, inTask([] {
                               const vmcu::Ticks t0 = vmcu::now();
                               // The null pointer is acceptable because a length of 0 puts no data
                               // byte after the address.
                               DFE.Write(0x0040, 0, nullptr);
                               note(1, static_cast<std::int64_t>(vmcu::now() - t0));
                           }));
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(mosiOf(r.framFrames), (Frames{{0x06}, {0x02, 0x00, 0x40}, {0x04}}));
    // A two-tick delay that starts partway through a tick lasts less than two full ticks, so the
    // lower bound is one millisecond. The upper bound leaves room for the three frames.
    EXPECT_GE(r.notes.last(1), static_cast<std::int64_t>(1 * vmcu::kTicksPerMs));
    EXPECT_LE(r.notes.last(1), static_cast<std::int64_t>(3 * vmcu::kTicksPerMs));
    for (unsigned i = 0; i < vdev::Fram::kSize; ++i) ASSERT_EQ(board.fram->data()[i], 0xFF) << i;
}

TEST(FramDriver, WordsAreLittleEndian) {
    vboard::t60::Board board;
    BootResult r = runBoot(board, inTask([] {
                               DFE.WriteWord(0x0100, 0x1234);
                               note(1, DFE.ReadWord(0x0100));
                           }));
    ASSERT_TRUE(r.completed);
    // The chip's bytes are checked as well as the word read back, since a swap made in both
    // directions would cancel out.
    EXPECT_EQ(board.fram->data()[0x100], 0x34);
    EXPECT_EQ(board.fram->data()[0x101], 0x12);
    EXPECT_EQ(r.notes.last(1), 0x1234);
}

TEST(FramDriver, StatusRegisterFrames) {
    vboard::t60::Board board;
    BootResult r = runBoot(board, inTask([] {
                               // The driver sends 0x01 without a preceding 0x06, so the chip
                               // ignores the 0x0C and the status still reads 0.
                               DFE.WriteStatusRegister(0x0C);
                               note(1, DFE.ReadStatusRegister());
                           }));
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(mosiOf(r.framFrames), (Frames{{0x01, 0x0C}, {0x05, 0xFF}}));
    EXPECT_EQ(r.notes.last(1), 0x00);  // no write enable before it: the chip keeps its status
}

// A task that wants the bus while the FRAM write holds it through its pause waits until the pause is over.
TEST(SpiBusLock, KeepsTheOtherChipOffTheBusUntilTheOwnerIsDone) {
    vboard::t60::Board board;
    Boot boot;
    boot.inTask = true;
    boot.body = [] {
        const std::uint8_t data[4] = {9, 8, 7, 6};
        DFE.Write(0x0200, 4, data);
        note(1);  // the write is finished and the bus released
        // Keeps the body running after the release, which gives the other task time to complete
        // its page read before the run ends.
        vTaskDelay(20);
    };
    boot.otherTasks.push_back({3, [] {
                                   vTaskDelay(1);  // wakes inside the write's pause
                                   note(2);
                                   // Static, so the 256 bytes do not burden the task's stack.
                                   static std::uint8_t buf[256];
                                   DFF.PageRead(0, buf);
                                   note(3);
                               }});
    BootResult r = runBoot(board, boot);
    ASSERT_TRUE(r.completed);
    // The indexing below relies on these counts: three frames for the FRAM write and one for the
    // NOR read.
    ASSERT_EQ(r.framFrames.size(), 3u);
    ASSERT_EQ(r.norFrames.size(), 1u);
    // The write-disable frame is the last one of the write; what follows until note(1) is the
    // pause with the bus still locked.
    const vmcu::Ticks lastFramFrame = r.framFrames.back().at;
    const vmcu::Ticks wantedAt = r.notes.with(2).at(0).time;
    const vmcu::Ticks released = r.notes.with(1).at(0).time;
    EXPECT_LT(lastFramFrame, wantedAt);                              // the reader asked during the pause ...
    // Half a millisecond is far longer than the call needs to start its frame, so the gap shows
    // real waiting.
    EXPECT_GT(r.norFrames[0].at, wantedAt + vmcu::kTicksPerMs / 2);  // ... and got the bus only after it
    // The order also holds against the owner: its write had returned before the first NOR frame
    // began.
    EXPECT_GT(r.norFrames[0].at, released);
}

}  // namespace
