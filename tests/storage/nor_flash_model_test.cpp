// The NOR flash model, driven byte by byte through its chip-select frames.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

#include "chip_test_util.h"
#include "vdev/nor_flash.h"

namespace {

using namespace storage_test;
using vdev::NorFlash;
using vmcu::kTicksPerMs;
using vmcu::kTicksPerUs;

// Bits of the byte that command 0x05 returns: bit 0 is set while an operation runs, bit 1 while
// the write enable latch is set. An idle chip with a clear latch reads 0.
constexpr std::uint8_t kBusy = 0x01;
constexpr std::uint8_t kWel = 0x02;

// Opens a chip with an empty path for each test and reduces the commands to helpers. None of the
// helpers sends a write enable on a test's behalf, so a test that wants a program or erase to take
// effect calls writeEnable() first, and again for the next one, because the latch clears when an
// operation ends.
class NorFlashModel : public ::testing::Test {
  protected:
    void SetUp() override {
        vmcu::resetCpu(0);
        std::string error;
        chip = NorFlash::open("", error);
        ASSERT_TRUE(chip) << error;
    }

    // A frame returns one byte for each byte clocked, including those sent, so index 0 belongs to
    // the opcode and the status is at index 1.
    std::uint8_t status() { return frame(*chip, {0x05}, 1)[1]; }
    void writeEnable() { frame(*chip, {0x06}); }
    Bytes read(std::uint32_t address, std::size_t n) {
        return tail(
            frame(*chip,
                  {0x03, std::uint8_t(address >> 16), std::uint8_t(address >> 8), std::uint8_t(address)}, n),
            4);
    }
    // Returns as soon as the frame ends, with the chip still busy; callers use waitReady() or
    // advance() before they look at the result. Empty data sends the opcode and address alone.
    void program(std::uint32_t address, const Bytes& data) {
        Bytes f{0x02, std::uint8_t(address >> 16), std::uint8_t(address >> 8), std::uint8_t(address)};
        f.insert(f.end(), data.begin(), data.end());
        frame(*chip, f);
    }
    void waitReady() {
        // The bound allows 100000 steps of 100 us, 10 s of virtual time, twice the 5 s of a chip
        // erase. A chip that stays busy ends the loop without a failure, so the checks after it
        // must catch that.
        for (int i = 0; i < 100000 && (status() & kBusy); ++i) advance(100 * kTicksPerUs);
    }

    std::unique_ptr<NorFlash> chip;
};

TEST_F(NorFlashModel, AnswersItsIdentity) {
    EXPECT_EQ(tail(frame(*chip, {0x9F}, 3), 1), (Bytes{0x56, 0x40, 0x15}));
    EXPECT_EQ(tail(frame(*chip, {0x90, 0, 0, 0}, 4), 4), (Bytes{0x56, 0x14, 0x56, 0x14}));
    // The lowest address bit picks which of the two identity bytes comes first; the pair then
    // alternates for as long as the frame is clocked.
    EXPECT_EQ(tail(frame(*chip, {0x90, 0, 0, 1}, 2), 4), (Bytes{0x14, 0x56}));
    chip->setJedecId({1, 2, 3});
    EXPECT_EQ(tail(frame(*chip, {0x9F}, 3), 1), (Bytes{1, 2, 3}));
}

TEST_F(NorFlashModel, ReadsSequentiallyAndWrapsAtTheEndOfTheArray) {
    std::uint8_t* mem = chip->data();
    mem[NorFlash::kSize - 2] = 0x11;
    mem[NorFlash::kSize - 1] = 0x22;
    mem[0] = 0x33;
    EXPECT_EQ(read(NorFlash::kSize - 2, 3), (Bytes{0x11, 0x22, 0x33}));
    // Fast read has a dummy byte after the address.
    EXPECT_EQ(tail(frame(*chip, {0x0B, 0x1F, 0xFF, 0xFE, 0x00}, 2), 5), (Bytes{0x11, 0x22}));
}

TEST_F(NorFlashModel, WriteEnableLatchGatesProgramAndEraseAndClearsWhenTheyEnd) {
    EXPECT_EQ(status(), 0);
    program(0x100, {0x00});  // no latch: ignored
    frame(*chip, {0x20, 0, 0, 0});
    // A zero status shows that neither command started: an accepted one would have set the busy
    // bit.
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(chip->data()[0x100], 0xFF);

    writeEnable();
    EXPECT_EQ(status(), kWel);
    frame(*chip, {0x04});
    EXPECT_EQ(status(), 0);

    writeEnable();
    program(0x100, {0x00});
    // The latch stays set while the program runs and drops together with the busy bit, which is
    // why both are expected here and neither after waitReady().
    EXPECT_EQ(status(), kWel | kBusy);
    waitReady();
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(chip->data()[0x100], 0x00);
}

TEST_F(NorFlashModel, CommandsExecuteOnlyWhenChipSelectRisesAfterAWholeCommand) {
    // One write enable serves the whole test, because a command that is not executed leaves the
    // latch as it was.
    writeEnable();
    frame(*chip, {0x20, 0x00, 0x10});  // address cut short
    EXPECT_EQ(status(), kWel);
    frame(*chip, {0x06, 0x00});  // write disable with a trailing byte is no command
    EXPECT_EQ(status(), kWel);
    program(0x000, {});  // no data byte: nothing to program
    EXPECT_EQ(status(), kWel);
}

TEST_F(NorFlashModel, PageProgramWrapsInsideItsPageAndOnlyClearsBits) {
    std::uint8_t* mem = chip->data();
    // The page already holds cleared bits here, so programming 0xF0 gives 0x0F AND 0xF0 = 0x00; a
    // plain overwrite would leave 0xF0.
    mem[0x1FE] = 0x0F;
    writeEnable();
    program(0x1FE, {0xF0, 0x55, 0x66, 0x77});  // columns FE, FF, then 00, 01 of the same page
    waitReady();
    EXPECT_EQ(mem[0x1FE], 0x00);
    EXPECT_EQ(mem[0x1FF], 0x55);
    EXPECT_EQ(mem[0x100], 0x66);
    EXPECT_EQ(mem[0x101], 0x77);
    EXPECT_EQ(mem[0x200], 0xFF);

    // Of more than a page of data, the last 256 bytes stay.
    Bytes data(300);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i);
    writeEnable();
    program(0x300, data);
    waitReady();
    for (unsigned c = 0; c < 256; ++c) {
        // Of 300 bytes, 300 - 256 = 44 wrap round: columns 0 to 43 take source indexes 256 to 299,
        // and columns 44 to 255 keep their own. The cast below reduces index 256 + c to the byte
        // c.
        const unsigned expected = c < 44 ? 256 + c : c;
        ASSERT_EQ(mem[0x300 + c], std::uint8_t(expected)) << c;
    }
}

// One erase command with its run time in ticks and the range, from first over size bytes, that
// must read 0xFF afterwards.
struct Timed {
    const char* name;
    Bytes command;
    vmcu::Ticks duration;
    std::uint32_t first, size;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// base beside the one from NorFlashModel.
class NorFlashTiming : public NorFlashModel, public ::testing::WithParamInterface<Timed> {};

TEST_P(NorFlashTiming, BusyForTheDatasheetTimeThenDone) {
    const Timed& t = GetParam();
    // Zeros everywhere make erased bytes stand out and let the checks on both neighbours notice an
    // erase that reaches too far.
    std::fill(chip->data(), chip->data() + NorFlash::kSize, 0x00);
    writeEnable();
    frame(*chip, t.command);
    // Stops one tick before the end. The frames below must take no virtual time, or they would use
    // up that last tick and the later busy check would fail.
    advance(t.duration - 1);
    EXPECT_EQ(status() & kBusy, kBusy);
    // Only the status read is answered while busy.
    EXPECT_EQ(tail(frame(*chip, {0x9F}, 3), 1), (Bytes{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(read(t.first, 1), Bytes{0xFF});
    // The latch is still set from before the erase, so the status looks the same either way. The
    // zero status after the last tick shows that this command left no latch behind.
    writeEnable();
    EXPECT_EQ(status(), kBusy | kWel);
    advance(1);
    EXPECT_EQ(status(), 0);
    const std::uint8_t* mem = chip->data();
    // The chip erases start at 0 and end at the array's end, so they have no neighbour on either
    // side; both guards keep the checks within the array.
    if (t.first > 0) {
        EXPECT_EQ(mem[t.first - 1], 0x00);
    }
    EXPECT_TRUE(std::all_of(mem + t.first, mem + t.first + t.size, [](std::uint8_t b) { return b == 0xFF; }));
    if (t.first + t.size < NorFlash::kSize) {
        EXPECT_EQ(mem[t.first + t.size], 0x00);
    }
}

// The second case sends 0x012FFF, the last byte of its sector, and expects the range from 0x12000:
// the chip drops the low 12 address bits.
INSTANTIATE_TEST_SUITE_P(
    Operations, NorFlashTiming,
    ::testing::Values(
        Timed{"SectorErase", {0x20, 0x1F, 0xE0, 0x00}, 45 * kTicksPerMs, 0x1FE000, 4096},
        Timed{"SectorEraseAnyAddressInside", {0x20, 0x01, 0x2F, 0xFF}, 45 * kTicksPerMs, 0x12000, 4096},
        Timed{"BlockErase", {0xD8, 0x03, 0x00, 0x00}, 150 * kTicksPerMs, 0x30000, 65536},
        Timed{"ChipErase", {0xC7}, 5 * vmcu::kTicksPerSecond, 0, NorFlash::kSize},
        Timed{"ChipEraseAlternative", {0x60}, 5 * vmcu::kTicksPerSecond, 0, NorFlash::kSize}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NorFlashModel, TimingIsConfigurable) {
    NorFlash::Timing t;
    // Only the page program time changes; the other durations keep the defaults of a fresh Timing.
    t.pageProgram = 3 * kTicksPerMs;
    chip->setTiming(t);
    writeEnable();
    program(0, {0});
    advance(3 * kTicksPerMs - 1);
    EXPECT_TRUE(chip->busy());
    advance(1);
    EXPECT_FALSE(chip->busy());
}

TEST_F(NorFlashModel, ProgramFaultLeavesBitsUnprogrammedForTheGivenNumberOfPrograms) {
    // Arguments are the page, the mask of bits that stay set, and how many programs are affected.
    // The first program of 0x00 therefore leaves 0x81, and the second, with the fault used up and
    // no erase between, clears those bits too.
    chip->injectProgramFault(3, 0x81, 1);
    writeEnable();
    program(3 * 256, Bytes(256, 0x00));
    waitReady();
    EXPECT_EQ(chip->data()[3 * 256], 0x81);
    EXPECT_EQ(chip->data()[3 * 256 + 255], 0x81);
    writeEnable();
    program(3 * 256, Bytes(256, 0x00));
    waitReady();
    EXPECT_EQ(chip->data()[3 * 256], 0x00);

    // Without a count the fault does not wear off: both programs in the loop fail, and it takes
    // clearFaults() to make page 7 programmable.
    chip->injectProgramFault(NorFlash::kAnyPage, 0xFF);  // a chip that never programs
    for (std::uint32_t page : {7u, 8160u}) {
        writeEnable();
        program(page * 256, Bytes(256, 0x00));
        waitReady();
        EXPECT_EQ(chip->data()[page * 256 + 10], 0xFF);
    }
    chip->clearFaults();
    writeEnable();
    program(7 * 256, Bytes(256, 0x00));
    waitReady();
    EXPECT_EQ(chip->data()[7 * 256 + 10], 0x00);
}

TEST_F(NorFlashModel, StuckBusyIgnoresEverythingButTheStatusRead) {
    chip->setStuckBusy(true);
    advance(10 * vmcu::kTicksPerSecond);
    EXPECT_EQ(status() & kBusy, kBusy);
    writeEnable();
    program(0, {0});
    // Busy without the latch bit shows that the write enable was dropped. Once the chip is
    // released, the zero status and the untouched byte show that nothing was held back to run
    // later.
    EXPECT_EQ(status(), kBusy);
    chip->setStuckBusy(false);
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(chip->data()[0], 0xFF);
}

TEST_F(NorFlashModel, SupplyCutDuringAnEraseLeavesAMixOfOldAndNewBytes) {
    std::fill(chip->data(), chip->data() + NorFlash::kSize, 0x00);
    writeEnable();
    frame(*chip, {0x20, 0x00, 0x20, 0x00});
    // 20 ms into a 45 ms erase, so the cut falls well inside the operation.
    advance(20 * kTicksPerMs);
    chip->supply(false);
    const std::uint8_t* mem = chip->data();
    const auto erased = std::count(mem + 0x2000, mem + 0x3000, 0xFF);
    const auto old = std::count(mem + 0x2000, mem + 0x3000, 0x00);
    // The two counts add up to the sector size only if no byte holds a third value.
    EXPECT_EQ(erased + old, 4096);
    EXPECT_GT(erased, 0);
    EXPECT_GT(old, 0);
    EXPECT_EQ(std::count(mem, mem + NorFlash::kSize, 0xFF), erased);  // nothing outside the sector

    // Without supply the chip answers nothing and forgets its latch.
    EXPECT_EQ(tail(frame(*chip, {0x9F}, 3), 1), (Bytes{0xFF, 0xFF, 0xFF}));
    chip->supply(true);
    EXPECT_EQ(status(), 0);  // not busy any more, latch clear
    EXPECT_EQ(tail(frame(*chip, {0x9F}, 3), 1), (Bytes{0x56, 0x40, 0x15}));
}

// A program only clears bits, so a torn one leaves each byte as it was or as the whole program would have
// left it: over erased bytes the new data, over written ones the old AND the new.
TEST_F(NorFlashModel, SupplyCutDuringAProgramLeavesOldOrNewBytesOnly) {
    struct Case {
        std::uint8_t before, programmed, after;
    };
    // The second case starts from written bytes: 0x0F AND 0x5A = 0x0A. In both cases before and
    // after differ, so no byte is counted twice in the sum below.
    for (const Case c : {Case{0xFF, 0x5A, 0x5A}, Case{0x0F, 0x5A, 0x0A}}) {
        SCOPED_TRACE(testing::Message() << "page holding " << int(c.before));
        std::fill(chip->data() + 0x400, chip->data() + 0x500, c.before);
        writeEnable();
        program(0x400, Bytes(256, c.programmed));
        // About half of the 0.7 ms page program, so both old and new bytes are expected.
        advance(350 * kTicksPerUs);
        chip->supply(false);
        const std::uint8_t* mem = chip->data() + 0x400;
        const auto fresh = std::count(mem, mem + 256, c.after);
        EXPECT_EQ(fresh + std::count(mem, mem + 256, c.before), 256);
        EXPECT_GT(fresh, 0);
        EXPECT_LT(fresh, 256);
        // The chip must have its supply again before the next case can send commands.
        chip->supply(true);
    }
}

TEST_F(NorFlashModel, ACutAfterTheOperationEndedChangesNothing) {
    writeEnable();
    frame(*chip, {0x20, 0, 0, 0});
    std::fill(chip->data(), chip->data() + 4096, 0x00);  // what the erase finds
    // Runs the erase to its exact end. No status is read before the cut, so the finished result
    // must not depend on a poll.
    advance(45 * kTicksPerMs);
    chip->supply(false);
    EXPECT_TRUE(std::all_of(chip->data(), chip->data() + 4096, [](std::uint8_t b) { return b == 0xFF; }));
}

TEST_F(NorFlashModel, BlockProtectBitsRefuseWritesToTheTopOfTheArray) {
    writeEnable();
    frame(*chip, {0x01, 0x04});  // BP0: the top 64 KiB
    EXPECT_EQ(status() & kBusy, kBusy);
    // Writing the status register is itself a timed operation that needs the latch; afterwards
    // only the protect bit remains.
    advance(10 * kTicksPerMs);
    EXPECT_EQ(status(), 0x04);
    // Refused erases keep the latch, so this one write enable also serves the allowed erase at the
    // end.
    writeEnable();
    frame(*chip, {0x20, 0x1F, 0xE0, 0x00});  // sector 510 lies in the protected block
    EXPECT_EQ(status(), 0x04 | kWel);
    frame(*chip, {0xC7});  // chip erase refused while anything is protected
    EXPECT_EQ(status(), 0x04 | kWel);
    // The protected block starts at 0x200000 - 0x10000 = 0x1F0000, and this sector covers 0x1EF000
    // to 0x1EFFFF, right up against it.
    frame(*chip, {0x20, 0x1E, 0xF0, 0x00});  // just below: allowed
    EXPECT_EQ(status(), 0x04 | kWel | kBusy);
}

TEST_F(NorFlashModel, PowerDownIgnoresCommandsUntilReleased) {
    frame(*chip, {0xB9});
    EXPECT_EQ(tail(frame(*chip, {0x9F}, 3), 1), (Bytes{0xFF, 0xFF, 0xFF}));
    // Command 0xAB wakes the chip and, after three dummy bytes, answers with the device byte 0x14
    // in the same frame.
    EXPECT_EQ(tail(frame(*chip, {0xAB, 0, 0, 0}, 1), 4), Bytes{0x14});
    EXPECT_EQ(tail(frame(*chip, {0x9F}, 1), 1), Bytes{0x56});
}

TEST_F(NorFlashModel, RecordsTheFramesItSaw) {
    chip->recordFrames(true);
    frame(*chip, {0x06});
    frame(*chip, {0x9F}, 1);
    ASSERT_EQ(chip->frames().size(), 2u);
    EXPECT_EQ(chip->frames()[0].mosi, Bytes{0x06});
    // Bytes clocked only to read are recorded as 0xFF on the sending side, and the chip's side
    // shows 0xFF while the opcode goes in.
    EXPECT_EQ(chip->frames()[1].mosi, (Bytes{0x9F, 0xFF}));
    EXPECT_EQ(chip->frames()[1].miso, (Bytes{0xFF, 0x56}));
}

// Runs `body` in a forked child, as the board runs each boot; returns the child's exit status.
template <typename F>
int inChild(F body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        // A check that fails in here is recorded in the child's memory only and is lost at _exit,
        // so expectations belong in the parent.
        body();
        ::_exit(0);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    // This is the raw status from waitpid, 0 after a normal exit with code 0; other values need
    // the WIFEXITED and WEXITSTATUS macros.
    return st;
}

TEST_F(NorFlashModel, ContentsAndChipStateOutliveABootInAChildProcess) {
    // A boot programs a page and erases a sector, and is reset while the erase runs.
    inChild([&] {
        writeEnable();
        program(0, {0x12, 0x34});
        waitReady();
        writeEnable();
        frame(*chip, {0x20, 0x00, 0x10, 0x00});
        // Written after the erase command, so the 0xFF expected at the end can only come from the
        // erase completing in the parent.
        std::fill(chip->data() + 0x1000, chip->data() + 0x2000, 0x00);  // what the erase found
    });
    EXPECT_EQ(chip->data()[0], 0x12);
    EXPECT_EQ(chip->data()[1], 0x34);
    // The next boot (virtual time goes on from the reset, about 1 ms into the run) finds the chip still busy,
    // and the erase done when its time is up.
    advance(44 * kTicksPerMs);
    // The page program took about 0.7 ms, so the 45 ms erase ends near 45.7 ms: 44 ms stops short
    // of that, and the next 3 ms go past it.
    EXPECT_TRUE(chip->busy());
    advance(3 * kTicksPerMs);
    EXPECT_FALSE(chip->busy());
    EXPECT_EQ(chip->data()[0x1000], 0xFF);
}

// Opens no chip itself, since these tests are about open(). The path is made afresh for each test,
// and the unlink result is ignored because some tests leave no file.
class NorFlashImage : public ::testing::Test {
  protected:
    void TearDown() override { ::unlink(path.c_str()); }
    std::string path = tempPath("nor.bin");
};

TEST_F(NorFlashImage, MissingFileIsCreatedErasedAndKeepsWhatIsWritten) {
    std::string error;
    {
        // The inner scope destroys this chip before the file is measured and opened again.
        auto chip = NorFlash::open(path, error);
        ASSERT_TRUE(chip) << error;
        // This fixture has no SetUp to reset the virtual CPU, so it is done here before the first
        // frame.
        vmcu::resetCpu(0);
        frame(*chip, {0x06});
        frame(*chip, {0x02, 0x1F, 0xE0, 0x00, 0xA5});
        // Destroyed while the program runs: the chip finishes it.
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, NorFlash::kSize);
    auto chip = NorFlash::open(path, error);
    ASSERT_TRUE(chip) << error;
    EXPECT_EQ(chip->data()[0x1FE000], 0xA5);
    EXPECT_EQ(chip->data()[0x1FE001], 0xFF);
    EXPECT_EQ(chip->data()[0], 0xFF);
}

TEST_F(NorFlashImage, WrongSizeIsAnErrorNamingTheFileAndTheFileIsKept) {
    { std::ofstream(path) << "not an image"; }
    std::string error;
    EXPECT_FALSE(NorFlash::open(path, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "not an image");
}

TEST_F(NorFlashImage, UnreadableFileIsAnErrorNamingTheFile) {
    // Root is not bound by permission bits, so mode 0 would not make the open fail.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    { std::ofstream(path) << "x"; }
    ::chmod(path.c_str(), 0);
    std::string error;
    EXPECT_FALSE(NorFlash::open(path, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

TEST_F(NorFlashImage, PathInAMissingDirectoryIsAnErrorNamingTheFile) {
    std::string error;
    // The file named by path is never created here, so it cannot serve as a directory; open()
    // creates a missing image but not the directories above it.
    EXPECT_FALSE(NorFlash::open(path + "/nor.bin", error));
    EXPECT_NE(error.find(path + "/nor.bin"), std::string::npos) << error;
}

}  // namespace
