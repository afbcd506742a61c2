#include "window_link.h"

#include <algorithm>
#include <cstring>

#include "vmcu/mcu.h"

namespace vboard::window {

void capture(const FrontPanel& panel, bool running, Snapshot& out) {
    out.now = out.due = vmcu::now();
    out.running = running;
    if (running && panel.lcd) {
        const std::vector<std::uint8_t> glass = panel.lcd->glassRgb();
        std::memcpy(out.glass, glass.data(), std::min<std::size_t>(glass.size(), kGlassBytes));
    } else {
        std::memset(out.glass, 0, kGlassBytes);
    }
    out.keys = out.lamps = out.switches = 0;
    for (std::size_t i = 0; i < panel.keys.size() && i < kMaxKeys; ++i)
        if (panel.keys[i].pressed()) out.keys |= 1u << i;
    for (std::size_t i = 0; i < panel.lamps.size() && i < kMaxLamps; ++i)
        if (running && panel.lamps[i].led->lit()) out.lamps |= 1u << i;
    for (std::size_t i = 0; i < panel.switches.size() && i < kMaxSwitches; ++i)
        if (panel.switches[i].on()) out.switches |= 1u << i;
    for (std::size_t i = 0; i < panel.levels.size() && i < kMaxLevels; ++i)
        out.levels[i] = panel.levels[i].value();
    out.buzzing = running && panel.buzzer && panel.buzzer->sounding();
    out.hz = out.buzzing ? panel.buzzer->hz() : 0;
    out.frames = 0;
    if (running && panel.receiver && !panel.receiver->frames().empty()) {
        out.frames = static_cast<std::uint32_t>(panel.receiver->frames().size());
        const auto& bytes = panel.receiver->frames().back().bytes;
        std::copy(bytes.begin(), bytes.end(), out.lastFrame);
    }
}

void apply(const FrontPanel& panel, const Command& c) {
    switch (c.kind) {
        case Command::Kind::Key:
            if (c.index < panel.keys.size()) panel.keys[c.index].press(c.value != 0);
            break;
        case Command::Kind::Switch:
            if (c.index < panel.switches.size()) panel.switches[c.index].set(c.value != 0);
            break;
        case Command::Kind::Level:
            if (c.index < panel.levels.size()) panel.levels[c.index].set(c.value);
            break;
    }
}

}  // namespace vboard::window
