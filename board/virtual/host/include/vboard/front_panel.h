// What a person at a board sees and handles, as the board describes it for the window: its LCD panel, its
// keys laid out as on the unit, its lamps and buzzer, the controls of its supply and surroundings, and the
// receiver at the other end of its radio link. Every entry reads or drives the board's own devices, so it
// works in the boot's process (devices live) and between boots (inputs only).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vdev/buzzer.h"
#include "vdev/ili9342.h"
#include "vdev/led.h"
#include "vdev/ook_link.h"

namespace vboard {

struct FrontPanel {
    struct Key {
        std::string name;
        std::string shortcut;     // the keyboard key, as SDL names it ("Q", "F1", ...)
        int row = 0, column = 0;  // place on the keypad, (0, 0) top left
        std::function<void(bool pressed)> press;
        std::function<bool()> pressed;
    };
    struct Lamp {
        const vdev::Led* led = nullptr;
        std::uint32_t colour = 0xFFFFFF;  // 0xRRGGBB while lit
        bool lightsKeys = false;          // the keypad's back-light: the keys glow while it is lit
    };
    // Something switched on and off (a charger plugged in).
    struct Switch {
        std::string name;
        std::string shortcut;
        std::function<void(bool on)> set;
        std::function<bool()> on;
    };
    // A quantity set by steps (a battery's voltage, the temperature).
    struct Level {
        std::string name, unit;
        std::string downShortcut, upShortcut;
        double min = 0, max = 0, step = 1;
        std::function<void(double)> set;
        std::function<double()> value;
    };

    std::string title;
    const vdev::Ili9342Panel* lcd = nullptr;
    std::vector<Key> keys;
    std::vector<Lamp> lamps;
    const vdev::Buzzer* buzzer = nullptr;
    std::vector<Switch> switches;
    std::vector<Level> levels;
    // The receiver of the board's transmitter, and what a frame's code means to it ("" when nothing).
    const vdev::OokLink* receiver = nullptr;
    std::string receiverName;
    std::function<std::string(const vdev::RfFrame&)> describeFrame;
};

}  // namespace vboard
