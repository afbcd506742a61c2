// VCD traces of pins.
#include <cstdio>
#include <string>

#include "periph_fixture.h"
#include "vboard/vcd.h"

namespace periph_test {
namespace {

// Reads the whole trace back through the stream the writer uses. The flush and rewind are needed
// to switch from writing to reading, and the stream is left at its end.
std::string contents(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[256];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    return text;
}

class VcdTest : public BoardTest {};

TEST_F(VcdTest, TracesNamedPinsAtTheirChangeTimes) {
    auto traced = vboard::VcdWriter::parsePins("PB8, PC9");
    ASSERT_TRUE(traced);
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    configurePin(GPIOB, 8, Mode::Out);
    const vmcu::Ticks start = vmcu::now();
    {
        vboard::VcdWriter vcd(f, *traced);
        GPIOB->BSRR = 1u << 8;
        // Taken right after the write, so it equals the time stamp the writer gives the change.
        const vmcu::Ticks rise = vmcu::now();
        GPIOB->BSRR = 1u << 8;  // no change: nothing written
        // Moves the falling edge to a later tick, so it gets a time stamp of its own.
        spinUntil(rise + 100);
        // The upper half of BSRR resets pins: bit 24 is 16 + 8, so PB8 goes low.
        GPIOB->BSRR = 1u << 24;
        const vmcu::Ticks fall = vmcu::now();
        // Pins get one-character identifiers in list order, '!' then '"'. The timescale equals one
        // tick, so times appear as unscaled tick counts.
        const std::string expected =
            "$version vmcu virtual board $end\n"
            "$timescale 10 ns $end\n"
            "$scope module mcu $end\n"
            "$var wire 1 ! PB8 $end\n"
            "$var wire 1 \" PC9 $end\n"
            "$upscope $end\n"
            "$enddefinitions $end\n"
            "#" +
            std::to_string(start) + "\n$dumpvars\n0!\n0\"\n$end\n" + "#" + std::to_string(rise) + "\n1!\n" +
            "#" + std::to_string(fall) + "\n0!\n";
        EXPECT_EQ(contents(f), expected);
    }
    // A later boot appends without a header, starting with the levels it finds.
    std::fseek(f, 0, SEEK_END);
    { vboard::VcdWriter vcd(f, *traced, false); }
    const std::string all = contents(f);
    // PB8 was left low and PC9 never driven, so both start at 0, stamped with the current time,
    // which has not moved since the writer was made.
    EXPECT_NE(all.find("#" + std::to_string(vmcu::now()) + "\n0!\n0\"\n", 0), std::string::npos);
    std::fclose(f);
}

TEST_F(VcdTest, PinListsMustNamePins) {
    // One bad name rejects the whole list, even after a valid one.
    EXPECT_FALSE(vboard::VcdWriter::parsePins("PB8,PX1"));
    EXPECT_EQ(vboard::VcdWriter::parsePins("PA9")->size(), 1u);
}

}  // namespace
}  // namespace periph_test
