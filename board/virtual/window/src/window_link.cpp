/*
 * Flattens the board's description into a fixed-size Snapshot and carries window inputs back to
 * the board. capture reads the panel, inputs, lamps and receiver into memory the caller provides,
 * with no pointers in it, so another process that maps the block can read it. apply goes the other
 * way, one Command per call, and drops an index beyond the board's lists.
 */
#include "window_link.h"

#include <algorithm>
#include <cstring>

#include "vmcu/mcu.h"

namespace vboard::window {

namespace {

void copyText(const std::string& text, char (&out)[kTextBytes]) {
    // Text over 127 bytes is cut so that the NUL fits.
    const std::size_t n = std::min(text.size(), kTextBytes - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

void copyPicture(const std::vector<std::uint8_t>& rgb, std::uint8_t* out) {
    std::memcpy(out, rgb.data(), std::min<std::size_t>(rgb.size(), 3 * kMaxPanelPixels));
}

}  // namespace

void capture(const FrontPanel& panel, bool running, Snapshot& out) {
    out.now = out.due = vmcu::now();
    out.running = running;
    // A missing panel, or one above 153600 pixels, is reported as 0 x 0, so no picture is copied
    // and the clearing below covers no bytes.
    const bool fits = panel.panel && panel.panel->width() * panel.panel->height() <= kMaxPanelPixels;
    out.width = fits ? panel.panel->width() : 0;
    out.height = fits ? panel.panel->height() : 0;
    if (running && fits) {
        copyPicture(panel.panel->glassRgb(), out.glass);
        copyPicture(panel.panel->memoryRgb(), out.memory);
    } else {
        std::memset(out.glass, 0, 3 * static_cast<std::size_t>(out.width) * out.height);
        std::memset(out.memory, 0, 3 * static_cast<std::size_t>(out.width) * out.height);
    }
    out.keys = out.lamps = out.switches = 0;
    // Keys, switches and levels are read even without a boot, lamps only while one runs. Bit i
    // stands for entry i: key 3 alone gives 8.
    for (std::size_t i = 0; i < panel.keys.size() && i < kMaxKeys; ++i)
        if (panel.keys[i].pressed()) out.keys |= 1u << i;
    for (std::size_t i = 0; i < panel.lamps.size() && i < kMaxLamps; ++i)
        if (running && panel.lamps[i].lit()) out.lamps |= 1u << i;
    for (std::size_t i = 0; i < panel.switches.size() && i < kMaxSwitches; ++i)
        if (panel.switches[i].on()) out.switches |= 1u << i;
    for (std::size_t i = 0; i < panel.levels.size() && i < kMaxLevels; ++i)
        out.levels[i] = panel.levels[i].value();
    out.hz = running && panel.toneHz ? panel.toneHz() : 0;
    const FrontPanel::Receiver& r = panel.receiver;
    out.frames = running && r.frames ? static_cast<std::uint32_t>(r.frames()) : 0;
    // Until a first frame is counted both texts are empty and the receiver is not asked for them.
    copyText(out.frames > 0 && r.lastFrame ? r.lastFrame() : "", out.lastFrame);
    copyText(out.frames > 0 && r.lastMeaning ? r.lastMeaning() : "", out.lastMeaning);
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
