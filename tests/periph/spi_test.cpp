// SPI1: byte exchange with the device whose chip select is low, timing, flags.
#include <vector>

#include "periph_fixture.h"
#include "vdev/nor_flash.h"
#include "vmcu/periph/spi.h"

namespace periph_test {
namespace {

using vmcu::Pin;
using vmcu::Ticks;

// A device that answers each byte with the complement of the one before it and logs what it saw.
class FakeChip final : public vmcu::SpiDevice {
  public:
    void select(bool on) override { events.push_back(on ? "select" : "deselect"); }
    std::uint8_t exchange(std::uint8_t mosi) override {
        received.push_back(mosi);
        const std::uint8_t out = answer;
        answer = static_cast<std::uint8_t>(~mosi);
        return out;
    }
    std::vector<std::string> events;
    std::vector<std::uint8_t> received;
    std::uint8_t answer = 0x5A;
};

class SpiTest : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        setClocks(4, 2);
        // The memories' bus: PB3..5 on AF5, chip selects PB6 and PB7 as outputs, both high.
        for (unsigned n : {3u, 4u, 5u}) configurePin(GPIOB, n, Mode::Af, false, Pull::Up, 5);
        for (unsigned n : {6u, 7u}) configurePin(GPIOB, n, Mode::Out, false, Pull::Up);
        GPIOB->BSRR = 1u << 6 | 1u << 7;
        vmcu::spiBus(1).attach(fram, {'B', 6});
        vmcu::spiBus(1).attach(flash, {'B', 7});
        RCC->APB2ENR |= RCC_APB2ENR_SPI1EN;
        // Master, mode 3, software slave select, PCLK2 / 8.
        SPI1->CR1 = SPI_CR1_MSTR | SPI_CR1_CPOL | SPI_CR1_CPHA | SPI_CR1_SSM | SPI_CR1_SSI |
                    2u << SPI_CR1_BR_Pos | SPI_CR1_SPE;
    }
    void TearDown() override {
        vmcu::spiBus(1).detach(fram);
        vmcu::spiBus(1).detach(flash);
        BoardTest::TearDown();
    }
    static std::uint8_t readWrite(std::uint8_t byte) {
        while (!(SPI1->SR & SPI_SR_TXE)) {
        }
        SPI1->DR = byte;
        while (!(SPI1->SR & SPI_SR_RXNE)) {
        }
        return static_cast<std::uint8_t>(SPI1->DR);
    }
    FakeChip fram, flash;
};

TEST_F(SpiTest, ExchangesWithTheSelectedDevice) {
    GPIOB->BSRR = 1u << (7 + 16);  // NOR flash selected
    EXPECT_EQ(readWrite(0x9F), 0x5A);
    EXPECT_EQ(readWrite(0xFF), 0x60);
    GPIOB->BSRR = 1u << 7;
    EXPECT_EQ(flash.received, (std::vector<std::uint8_t>{0x9F, 0xFF}));
    EXPECT_EQ(flash.events, (std::vector<std::string>{"select", "deselect"}));
    EXPECT_TRUE(fram.received.empty());
    EXPECT_TRUE(fram.events.empty());
}

TEST_F(SpiTest, AMemoryChipAnswersOnTheChipSelectItIsWiredTo) {
    std::string error;
    auto nor = vdev::NorFlash::open("", error);
    ASSERT_TRUE(nor) << error;
    nor->connect(vmcu::spiBus(1), {'A', 4});
    nor->recordFrames(true);
    configurePin(GPIOA, 4, Mode::Out);
    GPIOA->BSRR = 1u << 4;
    auto identity = [&] {
        std::vector<std::uint8_t> id;
        readWrite(0x9F);
        for (int i = 0; i < 3; ++i) id.push_back(readWrite(0x00));
        return id;
    };
    GPIOB->BSRR = 1u << (7 + 16);  // the usual NOR select line reaches another device here
    identity();
    GPIOB->BSRR = 1u << 7;
    EXPECT_TRUE(nor->frames().empty());
    GPIOA->BSRR = 1u << (4 + 16);
    EXPECT_EQ(identity(), (std::vector<std::uint8_t>{0x56, 0x40, 0x15}));
    GPIOA->BSRR = 1u << 4;
    EXPECT_EQ(nor->frames().size(), 1u);
}

TEST_F(SpiTest, MisoIsPulledHighWithNobodySelected) {
    EXPECT_EQ(readWrite(0x03), 0xFF);
    EXPECT_TRUE(flash.received.empty());
}

TEST_F(SpiTest, ByteTakesEightSpiClocks) {
    GPIOB->BSRR = 1u << (6 + 16);
    const Ticks start = vmcu::now();
    SPI1->DR = 0x06;
    EXPECT_EQ(SPI1->SR & (SPI_SR_BSY | SPI_SR_TXE), SPI_SR_BSY | SPI_SR_TXE);
    while (!(SPI1->SR & SPI_SR_RXNE)) __NOP();
    // 8 clocks of 50 MHz / 8 = 6.25 MHz: 1.28 us; the last poll may end a few ticks later.
    EXPECT_GE(vmcu::now() - start, 128u);
    EXPECT_LE(vmcu::now() - start, 132u);
    EXPECT_EQ(SPI1->SR & SPI_SR_BSY, 0u);
    EXPECT_EQ(fram.received, std::vector<std::uint8_t>{0x06});
}

TEST_F(SpiTest, UnreadByteOverruns) {
    GPIOB->BSRR = 1u << (6 + 16);
    SPI1->DR = 0x01;
    spinUntil(vmcu::now() + 200);
    SPI1->DR = 0x02;
    spinUntil(vmcu::now() + 200);
    EXPECT_NE(SPI1->SR & SPI_SR_OVR, 0u);
    EXPECT_EQ(SPI1->DR, 0x5Au);  // the first byte stays
    EXPECT_NE(SPI1->SR & SPI_SR_OVR, 0u);
    EXPECT_EQ(SPI1->SR & SPI_SR_OVR, 0u);  // DR read, then SR read, cleared it
}

TEST_F(SpiTest, MasterWithoutInternalSlaveSelectFaults) {
    SPI1->CR1 = SPI_CR1_MSTR | SPI_CR1_SSM | SPI_CR1_SPE;
    EXPECT_NE(SPI1->SR & SPI_SR_MODF, 0u);
    EXPECT_EQ(SPI1->CR1 & (SPI_CR1_MSTR | SPI_CR1_SPE), 0u);
}

TEST_F(SpiTest, ResetLineRestoresTheRegisters) {
    RCC->APB2RSTR |= 1u << 12;
    RCC->APB2RSTR &= ~(1u << 12);
    EXPECT_EQ(SPI1->CR1, 0u);
    EXPECT_EQ(SPI1->SR, SPI_SR_TXE);
    EXPECT_EQ(SPI1->CRCPR, 7u);
}

}  // namespace
}  // namespace periph_test
