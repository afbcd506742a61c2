// What a display panel offers those who show it (the window, the picture outputs): its size, the picture
// on its glass and in its memory, and word of its changes. Any panel model of a board offers it, so that what
// shows a panel never needs to know which one it is.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "vdev/device.h"

namespace vdev {

class Panel {
  public:
    // A run of memory writes in the controller's address space (columns x, rows y), from its first to its
    // last pixel.
    struct Window {
        Ticks start = 0, end = 0;
        int x = 0, y = 0, w = 0, h = 0;
        std::uint32_t pixels = 0;
    };

    virtual ~Panel() = default;

    // Pixels across and down, as a person sees the glass.
    virtual int width() const = 0;
    virtual int height() const = 0;
    // What a person sees, upright: width() x height() pixels, row by row, 8-bit R, G, B each; dark where the
    // glass is dark (no power, no back-light, display off).
    virtual std::vector<std::uint8_t> glassRgb() const = 0;
    // The panel's memory as the glass would show it lit, whatever the power, the back-light and the display.
    virtual std::vector<std::uint8_t> memoryRgb() const = 0;
    // Told of every change that may alter what is seen (pixels written, display or back-light switched).
    virtual void onChange(std::function<void(Ticks)> listener) = 0;
    // Told of every memory-write run when it ends.
    virtual void onWindow(std::function<void(const Window&)> listener) = 0;
    // Virtual time of the last pixel written or state switched.
    virtual Ticks lastChange() const = 0;
};

}  // namespace vdev
