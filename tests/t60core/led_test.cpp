// The two indicator LEDs seen at the pins and on the board: lit means driven low by a push-pull output; dark
// means the output bit at 1 and the line released (input without pull), so nothing drives it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LED.h"
#include "on_board.h"
#include "stm32f4xx.h"
#include "vmcu/periph/pins.h"

namespace {

struct LedCase {
    const char* name;
    void (*on)();
    void (*off)();
    GPIO_TypeDef* port;
    std::vector<std::uint8_t> pins;
    char portLetter;
    vdev::Led vboard::t60::Board::*led;
};

struct PinState {
    vmcu::PinMode mode;
    bool driven;
    bool level;
    bool outputBit;
    bool pushPull;
};

PinState stateOf(const LedCase& c, std::uint8_t n) {
    const vmcu::Pin pin{c.portLetter, n};
    return {vmcu::pins().mode(pin), vmcu::pins().mcuDrives(pin), vmcu::pins().level(pin),
            ((c.port->ODR.value >> n) & 1u) != 0, ((c.port->OTYPER.value >> n) & 1u) == 0};
}

class Led : public t60_test::OnBoardTestP<LedCase> {};

TEST_P(Led, OnDrivesLowOffReleasesWithTheOutputBitHigh) {
    const LedCase& c = GetParam();
    std::vector<PinState> lit, dark;
    bool litOnBoard = false, darkOnBoard = true;
    boot([&] {
        c.on();
        for (auto n : c.pins) lit.push_back(stateOf(c, n));
        litOnBoard = (board.*c.led).lit();
        c.off();
        for (auto n : c.pins) dark.push_back(stateOf(c, n));
        darkOnBoard = !(board.*c.led).lit();
    });
    EXPECT_TRUE(litOnBoard);
    EXPECT_TRUE(darkOnBoard);
    for (const PinState& s : lit) {
        EXPECT_EQ(s.mode, vmcu::PinMode::Output);
        EXPECT_TRUE(s.driven);
        EXPECT_TRUE(s.pushPull);
        EXPECT_FALSE(s.level);
    }
    for (const PinState& s : dark) {
        EXPECT_EQ(s.mode, vmcu::PinMode::Input);
        EXPECT_FALSE(s.driven);
        EXPECT_TRUE(s.outputBit);
    }
}

// The key scanner switches the back-light on at every scan while a key is held: the line never leaves low.
TEST_P(Led, RepeatedOnKeepsTheLineLow) {
    const LedCase& c = GetParam();
    std::vector<std::string> changes;
    std::vector<vmcu::PinWatch> watches;
    boot([&] {
        c.on();
        for (auto n : c.pins)
            watches.push_back(vmcu::pins().watch({c.portLetter, n}, [&changes, n](bool level, vmcu::Ticks) {
                changes.push_back(std::to_string(n) + (level ? "H" : "L"));
            }));
        for (int i = 0; i < 5; i++) c.on();
    });
    watches.clear();
    EXPECT_TRUE(changes.empty()) << changes.front();
}

INSTANTIATE_TEST_SUITE_P(
    Leds, Led,
    ::testing::Values(
        LedCase{"KeyBackLight",
                LedTurnOnKeyBackLight,
                LedTurnOffKeyBackLight,
                GPIOB,
                {12},
                'B',
                &vboard::t60::Board::keyBackLight},
        LedCase{"SosLamp", LedTurnOnSOS, LedTurnOffSOS, GPIOC, {7, 8}, 'C', &vboard::t60::Board::sosLamp}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
