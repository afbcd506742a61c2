// What a run shows of an LCD panel on the host: the picture at the end of the run (PNG), pictures at given
// moments (PNG), an animation of the whole run (GIF: a frame per visible change, at most 25 a second, delays
// in virtual time) and a log of every window the firmware wrote (time, place and size).
#pragma once
#include <cstdint>
#include <string>

#include "vboard/output_file.h"
#include "vboard/picture_files.h"
#include "vdev/device.h"
#include "vdev/panel.h"

namespace vboard {

class LcdOutputs {
  public:
    // Shortest time between two frames of the animation.
    static constexpr vmcu::Ticks kFramePeriod = 40 * vmcu::kTicksPerMs;

    std::string pngFile, gifFile, logFile;  // set from the options; empty: not written

    // Once, in the board process, for pictures of `panel`'s size.
    std::string prepare(const vdev::Panel& panel);
    // In each boot: follows the panel's changes.
    void attach(vdev::Panel& panel);
    // At the end of each boot: the last frame and the end-of-run picture. The panel goes dark unless the run
    // ends here by its time limit (the MCU lets go of its pins on a reset or a power loss).
    void detach();
    enum class Picture {
        Glass,   // what a person sees: dark while the back-light is off or the panel is not lit
        Memory,  // what the panel's memory holds, as the glass would show it lit
    };
    // The picture of the panel as it stands now. Without a boot running the unit is off and both pictures
    // are dark.
    RgbPicture picture(Picture what = Picture::Glass) const;

  private:
    void changed(vmcu::Ticks when);
    void capture();
    void window(const vdev::Panel::Window& w);
    void flushWindow();

    vdev::Panel* panel_ = nullptr;
    int width_ = 0, height_ = 0;
    GifAnimation gif_;
    OutputFile log_;
    vmcu::Event frameDue_{[this] { capture(); }};
    vmcu::Ticks lastFrame_ = 0;
    bool haveFrame_ = false;
    // Memory writes of a flush come row by row; consecutive rows of one width make one window.
    bool windowOpen_ = false;
    vdev::Panel::Window window_;
};

}  // namespace vboard
