// The FRAM model, driven byte by byte through its chip-select frames.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <gtest/gtest.h>

#include "chip_test_util.h"
#include "vdev/fram.h"

namespace {

using namespace storage_test;
using vdev::Fram;

// Write enable latch, bit 1 of the status register: set by command 0x06, cleared by 0x04 and by a
// completed write.
constexpr std::uint8_t kWel = 0x02;

class FramModel : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        chip = Fram::open("", error);
        // A fatal failure in SetUp keeps the test body from running, so the tests can dereference
        // chip without checking it.
        ASSERT_TRUE(chip) << error;
    }
    // Byte 0 is clocked in while the command goes out; the status follows as byte 1.
    std::uint8_t status() { return frame(*chip, {0x05}, 1)[1]; }
    // Sends the latch command in a frame of its own, then the data frame. The address goes out
    // with all 16 bits, unmasked, which the wrap test relies on.
    void write(std::uint16_t address, const Bytes& data) {
        frame(*chip, {0x06});
        Bytes f{0x02, std::uint8_t(address >> 8), std::uint8_t(address)};
        f.insert(f.end(), data.begin(), data.end());
        frame(*chip, f);
    }
    Bytes read(std::uint16_t address, std::size_t n) {
        // Skips the three bytes clocked in during the command and address.
        return tail(frame(*chip, {0x03, std::uint8_t(address >> 8), std::uint8_t(address)}, n), 3);
    }
    std::unique_ptr<Fram> chip;
};

TEST_F(FramModel, WritesImmediatelyAndReadsBack) {
    write(0x0076, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(read(0x0076, 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(read(0x0075, 1), Bytes{0xFF});
    // Bit 0 is the busy flag; the read above also came without any wait.
    EXPECT_EQ(status() & 0x01, 0);  // never busy
}

TEST_F(FramModel, WriteNeedsTheLatchWhichEveryWriteClears) {
    EXPECT_EQ(status(), 0);
    frame(*chip, {0x02, 0x00, 0x10, 0xAA});
    EXPECT_EQ(read(0x0010, 1), Bytes{0xFF});
    frame(*chip, {0x06});
    EXPECT_EQ(status(), kWel);
    frame(*chip, {0x04});
    EXPECT_EQ(status(), 0);
    write(0x0010, {0xAA});
    EXPECT_EQ(status(), 0);
    // The latch went with the previous write, so this 0x55 is refused and 0xAA stays.
    frame(*chip, {0x02, 0x00, 0x10, 0x55});
    EXPECT_EQ(read(0x0010, 1), Bytes{0xAA});
}

TEST_F(FramModel, AddressesWrapAtTheEndOfTheArrayAndIgnoreTheirHighBits) {
    // The array has 0x400 bytes: two bytes land at 0x3FE and 0x3FF, the other two at 0 and 1.
    write(0x03FE, {0xA1, 0xA2, 0xA3, 0xA4});
    EXPECT_EQ(read(0x0000, 2), (Bytes{0xA3, 0xA4}));
    EXPECT_EQ(read(0x03FE, 4), (Bytes{0xA1, 0xA2, 0xA3, 0xA4}));
    EXPECT_EQ(read(0xFFFE, 2), (Bytes{0xA1, 0xA2}));  // 0xFFFE is 0x3FE
    // 0xFC10 modulo 0x400 is 0x010.
    write(0xFC10, {0x77});
    EXPECT_EQ(chip->data()[0x010], 0x77);
}

TEST_F(FramModel, BlockProtectBitsRefuseWritesToTheTopOfTheArray) {
    struct Case {
        std::uint8_t bp;
        std::uint16_t firstProtected;
    };
    // The protected part grows from the top quarter to the half to the whole array. The bytes
    // written just below each limit, 0x2FF and 0x1FF, do not touch the addresses that later rounds
    // expect to be 0xFF.
    for (Case c : {Case{0x04, 0x300}, Case{0x08, 0x200}, Case{0x0C, 0x000}}) {
        frame(*chip, {0x06});
        frame(*chip, {0x01, c.bp});
        // An exact match: the status write has used up the latch as well as setting the protect
        // bits.
        EXPECT_EQ(status(), c.bp);
        write(c.firstProtected, {0x00});
        EXPECT_EQ(chip->data()[c.firstProtected], 0xFF) << int(c.bp);
        // With the whole array protected there is no byte below, and 0 - 1 would wrap round to the
        // top.
        if (c.firstProtected) {
            write(c.firstProtected - 1, {0x00});
            EXPECT_EQ(chip->data()[c.firstProtected - 1], 0x00) << int(c.bp);
        }
    }
    frame(*chip, {0x01, 0x00});  // without the latch the status stays
    // Equality also shows that the refused write of the last round left no latch behind.
    EXPECT_EQ(status(), 0x0C);
}

TEST_F(FramModel, WithoutSupplyItAnswersNothingAndForgetsItsLatch) {
    frame(*chip, {0x06});
    chip->supply(false);
    EXPECT_EQ(status(), 0xFF);
    // Sent while unpowered, so neither the command nor its data may have an effect once the supply
    // returns.
    frame(*chip, {0x02, 0x00, 0x00, 0x00});
    chip->supply(true);
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(chip->data()[0], 0xFF);
}

TEST_F(FramModel, ACutInTheMiddleOfAWriteKeepsTheBytesAlreadyClocked) {
    frame(*chip, {0x06});
    // Chip select is driven by hand because frame() would end the frame before the supply could be
    // cut inside it.
    chip->select(true);
    for (std::uint8_t b : {0x02, 0x00, 0x20, 0x11, 0x22}) chip->exchange(b);
    chip->supply(false);
    // Clocked after the cut, so address 0x22 stays 0xFF while 0x20 and 0x21 keep their bytes.
    chip->exchange(0x33);
    chip->select(false);
    chip->supply(true);
    EXPECT_EQ(read(0x0020, 3), (Bytes{0x11, 0x22, 0xFF}));
}

class FramImage : public ::testing::Test {
  protected:
    void TearDown() override { ::unlink(path.c_str()); }
    // The name contains the process id, so test processes running side by side use different
    // files.
    std::string path = tempPath("fram.bin");
};

TEST_F(FramImage, MissingFileIsCreatedAndKeepsWhatIsWritten) {
    std::string error;
    {
        // The inner scope destroys this chip before the file is opened again, so the second chip
        // can know the data only from the image.
        auto chip = Fram::open(path, error);
        ASSERT_TRUE(chip) << error;
        frame(*chip, {0x06});
        frame(*chip, {0x02, 0x01, 0x00, 0x34, 0x12});
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, Fram::kSize);
    auto chip = Fram::open(path, error);
    ASSERT_TRUE(chip) << error;
    EXPECT_EQ(chip->data()[0x100], 0x34);
    EXPECT_EQ(chip->data()[0x101], 0x12);
    // A byte that was not written reads as erased, which shows how the new file was filled.
    EXPECT_EQ(chip->data()[0x102], 0xFF);
}

TEST_F(FramImage, WrongSizeIsAnErrorNamingTheFileAndTheFileIsKept) {
    { std::ofstream(path) << std::string(1025, 'x'); }
    std::string error;
    EXPECT_FALSE(Fram::open(path, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // One byte more than the chip holds; the size must be neither cut nor padded by the refused
    // open.
    EXPECT_EQ(st.st_size, 1025);
}

}  // namespace
