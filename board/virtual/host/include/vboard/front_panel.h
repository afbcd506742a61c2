// What a person at a board sees and handles, as the board describes it for the window: its display panel, its
// keys laid out as on the unit, its lamps and sounder, the controls of its supply and surroundings, and the
// receiver at the other end of its radio link. Each part is described by what is needed to show and handle
// it, never by its model, so a board with another panel, lamp or radio shows without changes here. Every
// entry reads or drives the board's own devices, so it works in the boot's process (devices live) and between
// boots (inputs only).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vdev/panel.h"
#include "vmcu/time.h"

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
        std::string name;
        std::function<bool()> lit;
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
    // The device at the other end of the board's radio link: what its receiver decoded in this boot, and the
    // lamps it drives. Its lamps work in either process: the device outlives the boots.
    struct Receiver {
        std::string name;
        std::function<std::size_t()> frames;       // frames decoded in this boot
        std::function<std::string()> lastFrame;    // the last one's bytes, as hexadecimal ("" before any)
        std::function<std::string()> lastMeaning;  // what the last one means to it
        // Its lamps, placed in a picture of width x height (drawn at the panel's scale), and the colour of
        // each at a virtual time (0: dark); with what it is doing then ("MODE 10: Cruise1. by night", "off").
        struct LampShape {
            int x, y, w, h;
        };
        int width = 0, height = 0;
        std::vector<LampShape> lamps;
        std::function<std::vector<std::uint32_t>(vmcu::Ticks)> lampColours;
        std::function<std::string()> state;
    };

    std::string title;
    vdev::Panel* panel = nullptr;
    std::vector<Key> keys;
    std::vector<Lamp> lamps;
    // The pitch the sounder plays now, 0 while silent; empty when the board has none.
    std::function<double()> toneHz;
    std::vector<Switch> switches;
    std::vector<Level> levels;
    Receiver receiver;  // nameless when the board has no radio link
};

}  // namespace vboard
