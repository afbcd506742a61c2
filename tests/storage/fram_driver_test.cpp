// The FRAM driver on the virtual board: frames on the bus, the chip's contents, and the bus lock it holds
// through its pause after a write.
#include <gtest/gtest.h>

#include <cstring>

#include "DFE_25x00.h"
#include "DFF_25x00.h"
#include "FreeRTOS.h"
#include "storage_board.h"
#include "vmcu/cpu.h"
#include "task.h"

namespace {

using namespace storage_test;
using Bytes = std::vector<std::uint8_t>;
using Frames = std::vector<Bytes>;

TEST(FramDriver, WriteSendsEnableDataAndDisableInThreeFrames) {
    Chips chips = Chips::inMemory();
    BootResult r = runBoot(chips, inTask([] {
                               const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
                               note(1, DFE.Write(0x0076, 8, data));
                           }));
    ASSERT_TRUE(r.childOk);
    EXPECT_EQ(r.value(1), 0);
    EXPECT_EQ(mosiOf(r.framFrames), (Frames{{0x06}, {0x02, 0x00, 0x76, 1, 2, 3, 4, 5, 6, 7, 8}, {0x04}}));
    EXPECT_TRUE(r.norFrames.empty());
    EXPECT_EQ(Bytes(chips.fram->data() + 0x75, chips.fram->data() + 0x7F),
              (Bytes{0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF}));
}

TEST(FramDriver, ReadSendsTheAddressAndClocksInTheBytes) {
    Chips chips = Chips::inMemory();
    for (unsigned i = 0; i < 16; ++i) chips.fram->data()[0x10 + i] = static_cast<std::uint8_t>(0xA0 + i);
    BootResult r = runBoot(chips, inTask([] {
                               std::uint8_t data[16];
                               note(1, DFE.Read(0x0010, 16, data));
                               for (std::uint8_t b : data) note(2, b);
                           }));
    ASSERT_TRUE(r.childOk);
    Bytes expectedFrame{0x03, 0x00, 0x10};
    expectedFrame.insert(expectedFrame.end(), 16, 0xFF);
    EXPECT_EQ(mosiOf(r.framFrames), Frames{expectedFrame});
    std::vector<std::int64_t> expected;
    for (unsigned i = 0; i < 16; ++i) expected.push_back(0xA0 + i);
    EXPECT_EQ(r.values(2), expected);
}

TEST(FramDriver, EmptyWriteStillSendsItsFramesAndPausesTwoTicks) {
    Chips chips = Chips::inMemory();
    BootResult r = runBoot(chips, inTask([] {
                               const vmcu::Ticks t0 = vmcu::now();
                               DFE.Write(0x0040, 0, nullptr);
                               note(1, static_cast<std::int64_t>(vmcu::now() - t0));
                           }));
    ASSERT_TRUE(r.childOk);
    EXPECT_EQ(mosiOf(r.framFrames), (Frames{{0x06}, {0x02, 0x00, 0x40}, {0x04}}));
    EXPECT_GE(r.value(1), static_cast<std::int64_t>(1 * vmcu::kTicksPerMs));
    EXPECT_LE(r.value(1), static_cast<std::int64_t>(3 * vmcu::kTicksPerMs));
    for (unsigned i = 0; i < vdev::Fram::kSize; ++i) ASSERT_EQ(chips.fram->data()[i], 0xFF) << i;
}

TEST(FramDriver, WordsAreLittleEndian) {
    Chips chips = Chips::inMemory();
    BootResult r = runBoot(chips, inTask([] {
                               DFE.WriteWord(0x0100, 0x1234);
                               note(1, DFE.ReadWord(0x0100));
                           }));
    ASSERT_TRUE(r.childOk);
    EXPECT_EQ(chips.fram->data()[0x100], 0x34);
    EXPECT_EQ(chips.fram->data()[0x101], 0x12);
    EXPECT_EQ(r.value(1), 0x1234);
}

TEST(FramDriver, StatusRegisterFrames) {
    Chips chips = Chips::inMemory();
    BootResult r = runBoot(chips, inTask([] {
                               DFE.WriteStatusRegister(0x0C);
                               note(1, DFE.ReadStatusRegister());
                           }));
    ASSERT_TRUE(r.childOk);
    EXPECT_EQ(mosiOf(r.framFrames), (Frames{{0x01, 0x0C}, {0x05, 0xFF}}));
    EXPECT_EQ(r.value(1), 0x00);  // no write enable before it: the chip keeps its status
}

// A task that wants the bus while the FRAM write holds it through its pause waits until the pause is over.
TEST(SpiBusLock, KeepsTheOtherChipOffTheBusUntilTheOwnerIsDone) {
    Chips chips = Chips::inMemory();
    Boot boot;
    boot.inTask = true;
    boot.body = [] {
        const std::uint8_t data[4] = {9, 8, 7, 6};
        DFE.Write(0x0200, 4, data);
        note(1);  // the write is finished and the bus released
        vTaskDelay(20);
    };
    boot.otherTasks.push_back({3, [] {
                                   vTaskDelay(1);  // wakes inside the write's pause
                                   note(2);
                                   static std::uint8_t buf[256];
                                   DFF.PageRead(0, buf);
                                   note(3);
                               }});
    BootResult r = runBoot(chips, boot);
    ASSERT_TRUE(r.childOk);
    ASSERT_EQ(r.framFrames.size(), 3u);
    ASSERT_EQ(r.norFrames.size(), 1u);
    const vmcu::Ticks lastFramFrame = r.framFrames.back().at;
    const vmcu::Ticks wantedAt = r.with(2).at(0).time;
    const vmcu::Ticks released = r.with(1).at(0).time;
    EXPECT_LT(lastFramFrame, wantedAt);                              // the reader asked during the pause ...
    EXPECT_GT(r.norFrames[0].at, wantedAt + vmcu::kTicksPerMs / 2);  // ... and got the bus only after it
    EXPECT_GT(r.norFrames[0].at, released);
}

}  // namespace
