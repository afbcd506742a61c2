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
    const std::vector<vmcu::Pin>* lines;  // the board's wiring
    vdev::Led& (*led)(vboard::t60::Board&);
};

struct PinState {
    vmcu::PinMode mode;
    bool driven;
    bool level;
    bool outputBit;
    bool pushPull;
};

GPIO_TypeDef* portOf(vmcu::Pin pin) {
    GPIO_TypeDef* const ports[] = {GPIOA, GPIOB, GPIOC, GPIOD};
    return ports[pin.port - 'A'];
}

PinState stateOf(vmcu::Pin pin) {
    const GPIO_TypeDef* port = portOf(pin);
    return {vmcu::pins().mode(pin), vmcu::pins().mcuDrives(pin), vmcu::pins().level(pin),
            ((port->ODR.value >> pin.number) & 1u) != 0, ((port->OTYPER.value >> pin.number) & 1u) == 0};
}

class Led : public t60_test::OnBoardTestP<LedCase> {};

TEST_P(Led, OnDrivesLowOffReleasesWithTheOutputBitHigh) {
    const LedCase& c = GetParam();
    std::vector<PinState> lit, dark;
    bool litOnBoard = false, darkOnBoard = true;
    boot([&] {
        c.on();
        for (vmcu::Pin pin : *c.lines) lit.push_back(stateOf(pin));
        litOnBoard = c.led(board).lit();
        c.off();
        for (vmcu::Pin pin : *c.lines) dark.push_back(stateOf(pin));
        darkOnBoard = !c.led(board).lit();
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
        for (vmcu::Pin pin : *c.lines)
            watches.push_back(vmcu::pins().watch(pin, [&changes, pin](bool level, vmcu::Ticks) {
                changes.push_back(pin.name() + (level ? "H" : "L"));
            }));
        for (int i = 0; i < 5; i++) c.on();
    });
    watches.clear();
    EXPECT_TRUE(changes.empty()) << changes.front();
}

INSTANTIATE_TEST_SUITE_P(
    Leds, Led,
    ::testing::Values(LedCase{"KeyBackLight", LedTurnOnKeyBackLight, LedTurnOffKeyBackLight,
                              &vboard::t60::kKeyBackLight,
                              [](vboard::t60::Board& b) -> vdev::Led& { return b.keyBackLight; }},
                      LedCase{"SosLamp", LedTurnOnSOS, LedTurnOffSOS, &vboard::t60::kSosLamp,
                              [](vboard::t60::Board& b) -> vdev::Led& { return b.sosLamp; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
