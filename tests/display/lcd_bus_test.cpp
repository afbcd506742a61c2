// The panel driver seen from the panel: the bytes the ILI9342 latches from the software bus, their timing,
// and what the glass shows afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lcd.h"
#include "panel_fixture.h"
#include "vmcu/cpu.h"
#include "vmcu/periph/pins.h"

namespace display_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Command = vdev::Ili9342Panel::Command;

// Divides as floating point, so that fractions of a millisecond survive for the tolerance checks.
double ms(vmcu::Ticks t) {
    return static_cast<double>(t) / vmcu::kTicksPerMs;
}

struct Expected {
    std::uint8_t code;
    Bytes data;
};

void expectCommands(const std::vector<Command>& got, const std::vector<Expected>& want) {
    // A wrong count ends the comparison here, before the loop indexes both lists.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].code, want[i].code) << "command " << i;
        EXPECT_EQ(got[i].data, want[i].data)
            << "command " << i << " (0x" << std::hex << int(want[i].code) << ")";
    }
}

// Records the moments a pin changes level.
struct Edges {
    // The callback holds this object's address, so an Edges must stay where it was built. The name
    // must be one Pin::parse accepts, as its result is dereferenced unchecked.
    explicit Edges(const char* name)
        : watch(vmcu::pins().watch(*vmcu::Pin::parse(name), [this](bool level, vmcu::Ticks when) {
              seen.push_back({when, level});
          })) {}
    // Declared before the watch so that it is built first and destroyed last; the callback then
    // has a live vector for as long as the watch exists.
    std::vector<std::pair<vmcu::Ticks, bool>> seen;
    vmcu::PinWatch watch;
};

class LcdBus : public PanelTest {};

TEST_F(LcdBus, InitSendsTheControllerSetUpAfterItsResetPulse) {
    // Set up before the firmware starts, so that no edge of the power-up sequence is missed.
    Edges power("PB15"), reset("PC10");
    runFirmware([] { LCD_Init(); });

    // The first direction switch raises WR while CS is still low from reset: the controller sees a NOP.
    expectCommands(
        panel.commands(),
        {{0x00, {}},
         {0xC8, {0xFF, 0x93, 0x42}},
         {0x36, {0xC8}},
         {0x3A, {0x55}},
         {0xC0, {0x13, 0x0E}},
         {0xC1, {0x02}},
         {0xC5, {0xD3}},
         {0xB1, {0x00, 0x1B}},
         {0xB4, {0x02}},
         {0xE0, {0x00, 0x03, 0x08, 0x06, 0x13, 0x09, 0x39, 0x39, 0x48, 0x02, 0x0A, 0x08, 0x17, 0x17, 0x0F}},
         {0xE1, {0x00, 0x28, 0x29, 0x01, 0x0D, 0x03, 0x3F, 0x33, 0x52, 0x04, 0x0F, 0x0E, 0x37, 0x38, 0x0F}},
         {0x11, {}},
         {0x29, {}}});

    // Panel power on (low), then RESET high after 300 ms, low after 50 ms, high after 200 ms, 500 ms to the
    // first command; display on 120 ms after sleep-out.
    ASSERT_FALSE(power.seen.empty());
    // The last edge on the power pin is the switch-on (low), and the reset times are measured from
    // it.
    const vmcu::Ticks on = power.seen.back().first;
    EXPECT_FALSE(power.seen.back().second);
    ASSERT_GE(reset.seen.size(), 3u);
    // Counted from the end, because setting up the pin may add edges of its own before the pulse:
    // n - 3 is the rise, n - 2 the fall and n - 1 the final rise.
    const auto n = reset.seen.size();
    EXPECT_NEAR(ms(reset.seen[n - 3].first - on), 300, 1);
    EXPECT_TRUE(reset.seen[n - 3].second);
    EXPECT_NEAR(ms(reset.seen[n - 2].first - reset.seen[n - 3].first), 50, 1);
    EXPECT_FALSE(reset.seen[n - 2].second);
    EXPECT_NEAR(ms(reset.seen[n - 1].first - reset.seen[n - 2].first), 200, 1);
    // Index 1 is 0xC8, the first command the driver means to send; index 0 is the NOP from the
    // direction switch.
    EXPECT_NEAR(ms(panel.commands()[1].at - reset.seen[n - 1].first), 500, 1);
    const auto& cmds = panel.commands();
    // Index 11 is sleep-out (0x11) and index 12 display on (0x29).
    EXPECT_NEAR(ms(cmds[12].at - cmds[11].at), 120, 1);

    EXPECT_EQ(lcddev.width, 320);
    EXPECT_EQ(lcddev.height, 240);
    // The id the driver keeps in lcddev, which differs from the 0x93, 0x42 that the panel returns
    // in the ID read test below.
    EXPECT_EQ(lcddev.id, 0x9341);
    EXPECT_EQ(lcddev.dir, 1);
    EXPECT_TRUE(panel.displayOn());
    EXPECT_FALSE(panel.lit()) << "the back-light stays off";
    EXPECT_EQ(loggedCount("LCD:"), 0);
}

TEST_F(LcdBus, OnePixelFillIsOneCursorAndTwoBytes) {
    std::uint16_t buf[1] = {0xF81F};
    runFirmware([&] {
        LCD_Init();
        // Drops the set-up sequence, so that the list compared below holds the fill alone.
        panel.clearCommands();
        LCD_Color_Fill(0, 0, 0, 0, buf);
    });
    // The cursor commands carry a start coordinate without an end, and the pixel goes out high
    // byte first: 0xF81F as 0xF8, 0x1F.
    expectCommands(panel.commands(), {{0x2A, {0x00, 0x00}}, {0x2B, {0x00, 0x00}}, {0x2C, {0xF8, 0x1F}}});
}

TEST_F(LcdBus, FillWritesEachRowAfterItsOwnCursorAndShowsUpright) {
    // Row by row for the rectangle from (10, 20) to (12, 21). Both corners are included, which
    // makes 3 columns by 2 rows; buf[4], 0x1234, belongs at (11, 21).
    std::uint16_t buf[6] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x1234, 0xABCD};
    runFirmware([&] {
        LCD_Init();
        LCD_BL_LED_ON;
        panel.clearCommands();
        LCD_Color_Fill(10, 20, 12, 21, buf);
    });
    expectCommands(panel.commands(), {{0x2A, {0x00, 10}},
                                      {0x2B, {0x00, 20}},
                                      {0x2C, {0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F}},
                                      {0x2A, {0x00, 10}},
                                      {0x2B, {0x00, 21}},
                                      {0x2C, {0xFF, 0xFF, 0x12, 0x34, 0xAB, 0xCD}}});
    // Checked first because a dark glass reads 0 everywhere, which would make the pixel
    // comparisons below meaningless.
    ASSERT_TRUE(panel.lit());
    // Upright and in true colours: what was written at (x, y) is seen at (x, y).
    for (int i = 0; i < 6; ++i) EXPECT_EQ(panel.glassPixel(10 + i % 3, 20 + i / 3), buf[i]) << i;
    // Column 13 is the first one past the right edge, and the fill must not reach it.
    EXPECT_EQ(panel.glassPixel(13, 20), 0);
}

TEST_F(LcdBus, ConsecutiveCommandsKeepTheDataPinsOutputAndReadsSwitchThemBack) {
    std::uint8_t id[4] = {};
    std::uint32_t afterCommands = 0, afterRead = 0, afterNext = 0;
    runFirmware([&] {
        LCD_Init();
        LCD_WR_REG(0x00);
        LCD_WR_REG(0xD3);
        afterCommands = DirFlag;
        // Four reads answer command 0xD3. The first is a dummy, so id[0] isn't checked; the ID
        // follows as 0x00, 0x93, 0x42.
        for (auto& b : id) b = LCD_RD_DATA();
        afterRead = DirFlag;
        // A write straight after reads: DirFlag must return from 85 to 170, and the panel must
        // really take the command, which displayOn() confirms below.
        LCD_DisplayOff();
        afterNext = DirFlag;
    });
    EXPECT_EQ(afterCommands, 170u);
    EXPECT_EQ(afterRead, 85u);
    EXPECT_EQ(afterNext, 170u);
    EXPECT_EQ(id[1], 0x00);
    EXPECT_EQ(id[2], 0x93);
    EXPECT_EQ(id[3], 0x42);
    EXPECT_FALSE(panel.displayOn());
    EXPECT_EQ(loggedCount("LCD:"), 0);
}

TEST_F(LcdBus, MemoryReadsBackWhatWasWritten) {
    std::uint16_t buf[2] = {0xF81F, 0x07E0};
    // One dummy byte and three bytes for each of the two pixels.
    std::uint8_t bytes[7] = {};
    runFirmware([&] {
        LCD_Init();
        LCD_Color_Fill(100, 50, 101, 50, buf);
        LCD_Set_Window(100, 50, 2, 1);
        LCD_WR_REG(0x2E);
        for (auto& b : bytes) b = LCD_RD_DATA();
    });
    // A dummy byte, then red, green and blue of each pixel in the top bits.
    EXPECT_EQ(Bytes(bytes + 1, bytes + 7), (Bytes{0xF8, 0x00, 0xF8, 0x00, 0xFC, 0x00}));
}

TEST_F(LcdBus, GlassIsDarkUnlessPoweredOutOfResetAwakeDisplayOnAndLit) {
    std::uint16_t white[1] = {0xFFFF};
    std::vector<std::pair<const char*, bool>> seen;
    runFirmware([&] {
        // Notes whether the pixel at (5, 5) is seen as white at this moment. The steps build on
        // each other, so their order matters.
        auto look = [&](const char* when) { seen.push_back({when, panel.glassPixel(5, 5) == 0xFFFF}); };
        look("before power");
        LCD_Init();
        // Written while the back-light is off; that it shows once the light is on proves that the
        // memory takes pixels in the dark.
        LCD_Color_Fill(5, 5, 5, 5, white);
        look("back-light off");
        LCD_BL_LED_ON;
        look("lit");
        LCD_DisplayOff();
        look("display off");
        // Nothing is redrawn here, so a white pixel means that switching the display off kept the
        // memory.
        LCD_DisplayOn();
        look("display on again");
        LCD_RESET_PIN = 0;
        look("in reset");
        // Releasing reset leaves the controller asleep with its display off, so the glass stays
        // dark although the back-light is still on.
        LCD_RESET_PIN = 1;
        look("after reset, asleep");
        LCD_POWER_OFF;
        look("without power");
    });
    EXPECT_EQ(seen, (std::vector<std::pair<const char*, bool>>{{"before power", false},
                                                               {"back-light off", false},
                                                               {"lit", true},
                                                               {"display off", false},
                                                               {"display on again", true},
                                                               {"in reset", false},
                                                               {"after reset, asleep", false},
                                                               {"without power", false}}));
}

TEST_F(LcdBus, BusMisuseIsLoggedOncePerKind) {
    runFirmware([] {
        LCD_Init();
        // Each misuse is done twice, so that a count of 1 below shows that the repeat was
        // suppressed and not just that the fault was seen.
        for (int i = 0; i < 2; ++i) {
            SW_FSMC_CS_DISABLE;  // strobes without chip select
            SW_FSMC_WRITE_LOW;
            SW_FSMC_WRITE_HIGH;
            SW_FSMC_CS_ENABLE;  // both strobes low
            SW_FSMC_WRITE_LOW;
            SW_FSMC_READ_LOW;
            SW_FSMC_WRITE_HIGH;
            SW_FSMC_READ_HIGH;
            SW_FSMC_CS_DISABLE;
        }
        LCD_RESET_PIN = 0;  // writes during reset
        LCD_WR_REG(0x29);
        LCD_WR_REG(0x29);
        LCD_RESET_PIN = 1;  // pixels while the controller sleeps after its reset
        LCD_WR_REG(0x2C);
        SW_FSMC_DATA_ENABLE;
        LCD_ILI9342_Write16BitsData(0x1234);
        LCD_ILI9342_Write16BitsData(0x1234);
    });
    EXPECT_EQ(loggedCount("CS high"), 1);
    EXPECT_EQ(loggedCount("RD and WR low together"), 1);
    EXPECT_EQ(loggedCount("during reset"), 1);
    EXPECT_EQ(loggedCount("before sleep-out"), 1);
    // The total equals the four kinds above, so no other LCD message may appear.
    EXPECT_EQ(loggedCount("LCD:"), 4) << ::testing::PrintToString(boardLog());
}

// The columns a run of drawing touched, from the column address commands it sent.
std::vector<int> columnsOf(const std::vector<Command>& cmds) {
    std::vector<int> cols;
    for (const auto& c : cmds)
        if (c.code == 0x2A && c.data.size() >= 2) {
            // The start column, high byte first: 0x01, 0x3E is 318.
            const int x = c.data[0] << 8 | c.data[1];
            // Merges just neighbouring repeats, so a column visited again later is listed again.
            if (cols.empty() || cols.back() != x) cols.push_back(x);
        }
    return cols;
}

TEST_F(LcdBus, CharactersStopAtThePanelEdgeAndUnknownSizesDrawNothing) {
    std::vector<Command> size20, edge;
    runFirmware([&] {
        LCD_Init();
        panel.clearCommands();
        LCD_ShowChar(10, 10, 'A', 20, 0);
        // Copied now, because the next clearCommands() empties the panel's list.
        size20 = panel.commands();
        panel.clearCommands();
        LCD_ShowChar(318, 10, 'A', 12, 0);
        edge = panel.commands();
    });
    EXPECT_TRUE(size20.empty());
    std::vector<int> cols = columnsOf(edge);
    // std::unique removes adjacent duplicates only, so the columns are sorted first.
    std::sort(cols.begin(), cols.end());
    cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
    EXPECT_EQ(cols, (std::vector<int>{318, 319}));
}

TEST_F(LcdBus, StringsWrapBackToTheirStartColumn) {
    runFirmware([&] {
        LCD_Init();
        LCD_BL_LED_ON;
        POINT_COLOR = WHITE;
        BACK_COLOR = BLACK;
        LCD_ShowString(300, 0, 16, 48, 16, "ABCDEFGH");  // two characters a row, three rows
    });
    // True if any pixel of the 8 by 16 cell has the text colour: it shows that a character was
    // drawn there, not which one.
    auto inked = [&](int x0, int y0) {
        for (int y = y0; y < y0 + 16; ++y)
            for (int x = x0; x < x0 + 8; ++x)
                if (panel.glassPixel(x, y) == WHITE) return true;
        return false;
    };
    // Rows of the string at y 0, 16 and 32, each starting again at column 300.
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(inked(300, row * 16)) << row;
        EXPECT_TRUE(inked(308, row * 16)) << row;
    }
    // The box is 16 wide, so 300 + 16 = 316 is the first column past it; a third character in the
    // row would leave ink here.
    EXPECT_FALSE(inked(316, 0));
}

TEST_F(LcdBus, DrawingRoutinesPutTheirPointsWhereExpected) {
    runFirmware([&] {
        LCD_Init();
        LCD_BL_LED_ON;
        // Gives a known background, against which the BLACK checks inside and beside the shapes
        // mean something.
        LCD_Clear(BLACK);
        POINT_COLOR = RED;
        LCD_DrawRectangle(20, 30, 60, 50);
        LCD_Draw_Circle(160, 120, 40);
        LCD_Fill(200, 200, 209, 204, GREEN);
        LCD_ShowxNum(0, 100, 42, 4, 16, 0x80);
    });
    // The four corners and a point on the top and left sides; the inside at (40, 40) must stay
    // black, as the rectangle is an outline.
    for (auto [x, y] : {std::pair{20, 30}, {60, 30}, {20, 50}, {60, 50}, {40, 30}, {20, 40}})
        EXPECT_EQ(panel.glassPixel(x, y), RED) << x << "," << y;
    EXPECT_EQ(panel.glassPixel(40, 40), BLACK);
    // The points 40 pixels right, left, above and below the centre (160, 120).
    for (auto [x, y] : {std::pair{200, 120}, {120, 120}, {160, 80}, {160, 160}})
        EXPECT_EQ(panel.glassPixel(x, y), RED) << x << "," << y;
    EXPECT_EQ(panel.glassPixel(160, 120), BLACK);
    EXPECT_EQ(panel.glassPixel(200, 200), GREEN);
    EXPECT_EQ(panel.glassPixel(209, 204), GREEN);
    // The fill includes its end corner (209, 204), so column 210 is the first one outside.
    EXPECT_EQ(panel.glassPixel(210, 204), BLACK);
}

TEST_F(LcdBus, FillToTheLastCoordinateEnds) {
    runFirmware([&] {
        LCD_Init();
        panel.clearCommands();
        // The end column is the largest 16-bit value: a 16-bit counter that runs while it is at
        // most 0xFFFF would wrap to 0 and go on for good.
        LCD_Fill(65000, 7, 0xFFFF, 7, GREEN);
    });
    ASSERT_EQ(panel.commands().size(), 3u);
    EXPECT_EQ(panel.commands()[2].code, 0x2C);
    // Columns 65000 to 65535 are 536 pixels, so 1072 bytes. The count is of bytes sent on the bus,
    // even though these columns lie far outside the panel.
    EXPECT_EQ(panel.commands()[2].data.size(), 2u * (0x10000 - 65000));
}

}  // namespace
}  // namespace display_test
