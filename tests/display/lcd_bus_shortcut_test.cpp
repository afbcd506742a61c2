// The virtual board's shortcut for the LCD's software bus: runs of pixels reach the panel in one call instead
// of 22 pin writes a pixel. The same drawing through the shortcut and pin by pin must leave the same panel
// memory, the same bytes latched at the same moments, the same pins and the same virtual time, with board
// events falling due in the middle of runs; a watch on a bus line must turn the shortcut off.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "Clock.h"
#include "lcd.h"
#include "stm32f4xx.h"
#include "vboard/bench.h"
#include "vboard/t60.h"
#include "vmcu/event.h"
#include "vmcu/periph/bus8080.h"

namespace display_test {
namespace {

using Window = vdev::Ili9342Panel::Window;

struct Outcome {
    std::vector<vdev::Ili9342Panel::Command> commands;
    std::vector<Window> windows;
    std::vector<std::uint8_t> glass;
    std::vector<vmcu::Ticks> eventTimes;  // when the board's periodic event ran
    std::array<std::uint32_t, 4> odr{};   // the output registers of ports A to D at the end
    vmcu::Ticks end = 0;
    std::uint64_t shortcutWords = 0;
    unsigned wrEdges = 0;  // rising edges seen by a watch on WR, when there is one
};

// Rectangles and colours that exercise the runs: a full frame, a clear, single pixels, odd sizes, the edges,
// rows and columns exchanged.
void draw() {
    static std::array<std::uint16_t, 320 * 240> frame;
    std::uint32_t seed = 12345;
    for (auto& px : frame) px = static_cast<std::uint16_t>((seed = seed * 1103515245u + 12345u) >> 16);
    LCD_Color_Fill(0, 0, 319, 239, frame.data());
    LCD_Clear(BLUE);
    LCD_Color_Fill(7, 3, 7, 3, frame.data() + 99);
    LCD_Color_Fill(300, 200, 319, 239, frame.data() + 1000);
    LCD_Color_Fill(13, 17, 45, 121, frame.data() + 5);
    LCD_Color_Fill(0, 239, 319, 239, frame.data() + 77);
    LCD_Color_Fill(161, 0, 161, 239, frame.data() + 3);
    LCD_Scan_Dir(0xE8);  // rows and columns exchanged: columns from 240 on fall outside the memory
    LCD_Color_Fill(230, 10, 250, 30, frame.data() + 11);
    LCD_Scan_Dir(0xC8);
}

Outcome drawOnce(bool shortcut, bool watchWr) {
    Outcome out;
    vmcu::setBus8080Shortcut(shortcut);
    vboard::t60::Board board;
    vboard::Bench bench(board);
    board.setKey(vboard::t60::Key::Power, true);
    bench.powerUp();
    board.lcd.recordCommands(true);
    board.lcd.onWindow([&](const Window& w) { out.windows.push_back(w); });
    std::optional<vmcu::PinWatch> wr;
    if (watchWr)
        wr = vmcu::pins().watch(vmcu::Pin{'D', 2}, [&](bool level, vmcu::Ticks) { out.wrEdges += level; });
    // An odd period, so that the events fall at every place within a word.
    constexpr vmcu::Ticks kPeriod = 997;
    vmcu::Event tick([&] {
        out.eventTimes.push_back(vmcu::now());
        tick.scheduleIn(kPeriod);
    });
    const std::uint64_t wordsBefore = vmcu::bus8080ShortcutWords();
    bench.run([&] {
        DirFlag = 0;  // the driver's state as a power-up leaves it: each run here is a boot in this process
        HSI_Init(16, 200, 2, 7);
        LCD_Init();
        LCD_BL_LED_ON;
        board.lcd.clearCommands();
        out.wrEdges = 0;
        tick.scheduleIn(kPeriod);
        draw();
        tick.cancel();
        out.end = vmcu::now();
        out.odr = {GPIOA->ODR.value, GPIOB->ODR.value, GPIOC->ODR.value, GPIOD->ODR.value};
    });
    out.shortcutWords = vmcu::bus8080ShortcutWords() - wordsBefore;
    board.lcd.onWindow(nullptr);
    out.commands = board.lcd.commands();
    out.glass = board.lcd.glassRgb();
    vmcu::setBus8080Shortcut(true);
    return out;
}

void expectSame(const Outcome& a, const Outcome& b) {
    EXPECT_EQ(a.end, b.end);
    EXPECT_EQ(a.eventTimes, b.eventTimes);
    EXPECT_EQ(a.odr, b.odr);
    EXPECT_TRUE(a.glass == b.glass) << "the panels differ";
    ASSERT_EQ(a.commands.size(), b.commands.size());
    for (std::size_t i = 0; i < a.commands.size(); ++i) {
        EXPECT_EQ(a.commands[i].at, b.commands[i].at) << "command " << i;
        EXPECT_EQ(a.commands[i].code, b.commands[i].code) << "command " << i;
        EXPECT_TRUE(a.commands[i].data == b.commands[i].data) << "the bytes of command " << i << " differ";
    }
    ASSERT_EQ(a.windows.size(), b.windows.size());
    for (std::size_t i = 0; i < a.windows.size(); ++i) {
        const Window &x = a.windows[i], &y = b.windows[i];
        EXPECT_TRUE(x.start == y.start && x.end == y.end && x.x == y.x && x.y == y.y && x.w == y.w &&
                    x.h == y.h && x.pixels == y.pixels)
            << "window " << i;
    }
}

TEST(LcdBusShortcut, DrawsTheSameAsPinByPinInTheSameVirtualTime) {
    const Outcome pinByPin = drawOnce(false, false);
    const Outcome shortcut = drawOnce(true, false);
    EXPECT_EQ(pinByPin.shortcutWords, 0u);
    // All pixels but the first of each row's run, which opens the panel's write window pin by pin.
    EXPECT_GT(shortcut.shortcutWords, 140'000u);
    EXPECT_GT(pinByPin.eventTimes.size(), 5'000u);
    expectSame(pinByPin, shortcut);
}

TEST(LcdBusShortcut, AWatchOnTheStrobeSendsEveryByteByItsPins) {
    const Outcome watched = drawOnce(true, true);
    EXPECT_EQ(watched.shortcutWords, 0u);
    std::size_t bytes = 0;
    for (const auto& c : watched.commands) bytes += 1 + c.data.size();
    EXPECT_EQ(watched.wrEdges, bytes);
    expectSame(drawOnce(false, false), watched);
}

}  // namespace
}  // namespace display_test
