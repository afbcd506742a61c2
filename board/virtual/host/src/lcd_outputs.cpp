/*
 * Records what a panel shows as a log of written windows, an animated GIF and a final PNG.
 * prepare() takes the panel's size and opens the log and the GIF, attach() hooks into the panel,
 * and detach() writes the last pictures and unhooks. A change only schedules a frame, so that a
 * flush of many writes becomes one picture, and windows that continue each other are merged before
 * they are logged.
 */
#include "vboard/lcd_outputs.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "vmcu/mcu.h"

namespace vboard {

namespace {

// A flush still in progress is not a picture yet: wait until the bus has been quiet this long.
constexpr vmcu::Ticks kSettle = 2 * vmcu::kTicksPerMs;

std::int64_t milliseconds(vmcu::Ticks t) {
    return static_cast<std::int64_t>(t / vmcu::kTicksPerMs);
}

}  // namespace

// Returns the first error, empty for none. The PNG is not opened here, as detach() writes it
// whole.
std::string LcdOutputs::prepare(const vdev::Panel& panel) {
    width_ = panel.width();
    height_ = panel.height();
    std::string error = log_.open(logFile);
    if (error.empty() && !gifFile.empty()) error = gif_.open(gifFile, width_, height_);
    return error;
}

void LcdOutputs::attach(vdev::Panel& panel) {
    panel_ = &panel;
    // Lets the capture below go ahead without waiting for the bus to settle.
    haveFrame_ = false;
    if (gif_.isOpen()) {
        panel.onChange([this](vmcu::Ticks when) { changed(when); });
        capture();  // the panel as the boot finds it: dark
    }
    if (log_.isOpen()) panel.onWindow([this](const vdev::Panel::Window& w) { window(w); });
}

void LcdOutputs::detach() {
    if (!panel_) return;
    // Only a run cut off by its time limit leaves the panel lit; after any other stop the last
    // picture is black.
    const bool dark = vmcu::mcu().stopReason() != vmcu::StopReason::TimeLimit;
    // capture() uses panel_, so no frame may stay due once it is cleared.
    frameDue_.cancel();
    flushWindow();
    if (gif_.isOpen()) {
        RgbPicture last = picture();
        if (dark) std::fill(last.rgb.begin(), last.rgb.end(), 0);
        gif_.frame(last, milliseconds(vmcu::now()));
        gif_.endAt(milliseconds(vmcu::now()) + 1000);  // the last picture stays a second before the loop
    }
    if (!pngFile.empty()) {
        RgbPicture end = picture();
        if (dark) std::fill(end.rgb.begin(), end.rgb.end(), 0);
        writePng(pngFile, end);
    }
    panel_->onChange(nullptr);
    panel_->onWindow(nullptr);
    panel_ = nullptr;
}

RgbPicture LcdOutputs::picture(Picture what) const {
    RgbPicture p{width_, height_, {}};
    if (panel_)
        p.rgb = what == Picture::Memory ? panel_->memoryRgb() : panel_->glassRgb();
    else
        p.rgb.assign(std::size_t{3} * p.width * p.height, 0);  // no board: nothing lit
    return p;
}

void LcdOutputs::changed(vmcu::Ticks when) {
    // Later changes need no new schedule, since capture() checks the last change itself.
    if (frameDue_.pending()) return;
    const vmcu::Ticks earliest = haveFrame_ ? lastFrame_ + kFramePeriod : when;
    // With no frame yet, a change at 100 ms is due at 102 ms; after that the frame period may push
    // it later.
    frameDue_.scheduleAt(std::max(earliest, when + kSettle));
}

void LcdOutputs::capture() {
    const vmcu::Ticks t = vmcu::now();
    // If the panel changed at 101 ms, a capture at 102 ms moves to 103 ms.
    if (panel_->lastChange() + kSettle > t && haveFrame_) {
        frameDue_.scheduleAt(panel_->lastChange() + kSettle);
        return;
    }
    gif_.frame(picture(), milliseconds(t));
    lastFrame_ = t;
    haveFrame_ = true;
}

void LcdOutputs::window(const vdev::Panel::Window& w) {
    // Same columns and starting right below: rows 0 to 9 followed by rows 10 to 19 become one
    // window of height 20, with the first start and the last end.
    if (windowOpen_ && w.x == window_.x && w.w == window_.w && w.y == window_.y + window_.h) {
        window_.h += w.h;
        window_.end = w.end;
        window_.pixels += w.pixels;
        return;
    }
    flushWindow();
    window_ = w;
    windowOpen_ = true;
}

void LcdOutputs::flushWindow() {
    if (!windowOpen_) return;
    windowOpen_ = false;
    char line[128];
    std::snprintf(line, sizeof line, "%.6f %.6f x %d y %d w %d h %d pixels %u\n",
                  vmcu::toSeconds(window_.start), vmcu::toSeconds(window_.end), window_.x, window_.y,
                  window_.w, window_.h, static_cast<unsigned>(window_.pixels));
    log_.write(line);
}

}  // namespace vboard
