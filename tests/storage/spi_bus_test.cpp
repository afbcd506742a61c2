// SPI1 as the memory drivers use it: pins and mode after Init, the dummy byte of ReadByte, and SetSpeed.
#include <gtest/gtest.h>

#include "SPI.h"
#include "stm32f4xx_spi.h"
#include "storage_boot.h"
#include "vmcu/periph/pins.h"
#include "vmcu/periph/rcc.h"

namespace {

using namespace storage_test;
using Bytes = std::vector<std::uint8_t>;
using vboard::t60::kFramSelect;
using vboard::t60::kNorSelect;

// An output of the MCU that drives its line (then the line's level is the MCU's).
bool drivenOutput(vmcu::Pin pin) {
    return vmcu::pins().mode(pin) == vmcu::PinMode::Output && vmcu::pins().mcuDrives(pin);
}

// Notes under one tag accumulate in order: last() gives the newest value and values() the whole
// sequence, so one pin can be sampled several times in a boot.
enum Tag { kCr1 = 1, kCrc, kFramCs, kNorCs, kPclk2, kRead, kSelectsDriven };

// The body runs right after SPI.Init(), so the notes show the state Init left behind. With PCLK2
// at 50 MHz, the divider of 8 clocks the bus at 6.25 MHz.
TEST(SpiBus, InitLeavesBothChipsDeselectedAndRunsModeThreeAtAnEighthOfPclk2) {
    vboard::t60::Board board;
    BootResult r = runBoot(board, atStart([] {
                               note(kCr1, SPI1->CR1);
                               note(kCrc, SPI1->CRCPR);
                               note(kFramCs, vmcu::pins().level(kFramSelect));
                               note(kNorCs, vmcu::pins().level(kNorSelect));
                               note(kPclk2, vmcu::busClocks().pclk2);
                               // Driven high by the MCU, not only pulled up by the board.
                               note(kSelectsDriven, drivenOutput(kFramSelect) && drivenOutput(kNorSelect));
                           }));
    ASSERT_TRUE(r.completed);
    // SSM, SSI, SPE, BR = 010 (/8), MSTR, CPOL = 1, CPHA = 1; 8-bit frames, MSB first.
    EXPECT_EQ(r.notes.last(kCr1), 0x0357);
    EXPECT_EQ(r.notes.last(kCrc), 7);
    EXPECT_EQ(r.notes.last(kFramCs), 1);
    EXPECT_EQ(r.notes.last(kNorCs), 1);
    EXPECT_EQ(r.notes.last(kSelectsDriven), 1);
    EXPECT_EQ(r.notes.last(kPclk2), 50'000'000);
    // The exchange at the end of Init happens with no chip selected.
    EXPECT_TRUE(r.norFrames.empty());
    EXPECT_TRUE(r.framFrames.empty());
}

TEST(SpiBus, ReadByteSendsTheDummyByteAndReturnsWhatTheChipAnswers) {
    vboard::t60::Board board;
    BootResult r = runBoot(board, atStart([] {
                               DF_CSEnable;
                               // The chip needs eight more clocks to answer the command; ReadByte
                               // supplies them by sending 0xFF.
                               SPI.WriteByte(0x9F);
                               note(kRead, SPI.ReadByte());
                               DF_CSDisable;
                               DFE_CSEnable;
                               // SPI shifts both ways at once, so the byte returned here was
                               // clocked in while 0x05 was still going out. The FRAM's answer
                               // comes only with the next byte.
                               note(kRead, SPI.ReadWriteByte(0x05));
                               note(kRead, SPI.ReadByte());
                               DFF_DFE_CSDisable;
                           }));
    ASSERT_TRUE(r.completed);
    // One frame per chip, holding the command and the dummy byte, also shows that neither memory
    // recorded the other's traffic.
    EXPECT_EQ(mosiOf(r.norFrames), (std::vector<Bytes>{{0x9F, 0xFF}}));
    EXPECT_EQ(mosiOf(r.framFrames), (std::vector<Bytes>{{0x05, 0xFF}}));
    EXPECT_EQ(r.notes.values(kRead), (std::vector<std::int64_t>{vdev::NorFlash::kJedecId[0], 0xFF, 0x00}));
}

// Both memories share SPI1, so two low selects would let both answer on the same data line.
// Sampling after each macro gives FRAM 1, 0, 1 and NOR 0, 1, 1.
TEST(SpiBus, SelectingOneChipDeselectsTheOther) {
    vboard::t60::Board board;
    BootResult r = runBoot(board, atStart([] {
                               DF_CSEnable;
                               note(kFramCs, vmcu::pins().level(kFramSelect));
                               note(kNorCs, vmcu::pins().level(kNorSelect));
                               // The NOR is still selected here, so this macro has to raise the
                               // NOR select as well as lower the FRAM's.
                               DFE_CSEnable;
                               note(kFramCs, vmcu::pins().level(kFramSelect));
                               note(kNorCs, vmcu::pins().level(kNorSelect));
                               DFF_DFE_CSDisable;
                               note(kFramCs, vmcu::pins().level(kFramSelect));
                               note(kNorCs, vmcu::pins().level(kNorSelect));
                           }));
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.values(kFramCs), (std::vector<std::int64_t>{1, 0, 1}));
    EXPECT_EQ(r.notes.values(kNorCs), (std::vector<std::int64_t>{0, 1, 1}));
}

// The baud rate sits in bits 5:3 of CR1. Starting from 0x0357, divider 256 sets them to 111 and
// gives 0x037F; divider 2 clears them and gives 0x0347.
TEST(SpiBus, SetSpeedChangesOnlyTheBaudRateAndKeepsTheBusEnabled) {
    vboard::t60::Board board;
    BootResult r = runBoot(board, atStart([] {
                               SPI.SetSpeed(SPI_BaudRatePrescaler_256);
                               note(kCr1, SPI1->CR1);
                               // Clears SPE (0x40) beforehand. The expected 0x0347 has that bit
                               // set, so SetSpeed must enable the bus itself and not just preserve
                               // its state.
                               SPI_Cmd(SPI1, DISABLE);
                               SPI.SetSpeed(SPI_BaudRatePrescaler_2);
                               note(kCr1, SPI1->CR1);
                           }));
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.values(kCr1), (std::vector<std::int64_t>{0x037F, 0x0347}));
}

}  // namespace
