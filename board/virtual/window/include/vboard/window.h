// The board in a desktop window (SDL2): the panel as the glass shows it, the keypad laid out as on the unit
// (pressed by mouse, held while the button is held, and by the keyboard shortcuts written on the keys), the
// lamps, the sounder (shown, and sounded unless muted), the charger, battery and temperature controls, what
// the radio link's receiver last decoded and the lamps of the device it drives, the console's recent text,
// and virtual time with pause, single-step and speed controls.
//
// The window lives in the board process. Each boot runs in its own process and keeps in step with it: it
// runs to the virtual time the window grants, publishes what the board shows into memory the two share,
// takes the inputs made meanwhile, and waits for the next grant. So inputs land on whole grant boundaries
// and an unpaced window is as deterministic as a scenario.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "vboard/board.h"
#include "vboard/canvas.h"
#include "vboard/live_session.h"
#include "vboard/options.h"
#include "vmcu/time.h"

namespace vboard {

struct WindowOptions {
    int scale = 0;      // screen pixels per panel pixel; 0: the largest that lets the window fit the screen
    bool mute = false;  // no tones through the speakers
    double speed = 1;   // virtual seconds per wall-clock second; 0: unpaced (as fast as the host goes)
};

class Window final : public LiveSession {
  public:
    // Called, in the board process, with the virtual time the window shows, whenever it has taken a new look
    // at the board and after each picture it draws while paused (tests put synthetic input events into SDL's
    // queue from here).
    using Observer = std::function<void(Window& window, vmcu::Ticks now)>;

    Window(Board& board, const WindowOptions& options, Observer observer = {});
    ~Window() override;

    std::string open() override;
    void setBoardLog(std::function<void(vmcu::Ticks, const std::string&)> log) override;
    void bootStarted() override;
    void consoleByte(std::uint8_t byte) override;
    void bootEnded() override;
    int serveBoot(pid_t boot) override;
    vmcu::Ticks whileOff(vmcu::Ticks now, vmcu::Ticks limit) override;
    bool ended() const override;

    // What the window shows now, as read back from its renderer.
    RgbPicture picture() const;
    // Screen pixels per panel pixel, as chosen when the window opened.
    int scale() const;
    // The window's size on the screen: its own, or less when it had to be shown reduced.
    Rect shownArea() const;
    // Where things are on it (window pixels).
    Rect panelArea() const;
    Rect receiverArea() const;
    Rect lightBarArea() const;  // the receiver's lamps
    Rect receiverLampArea(int lamp) const;
    Rect consoleArea() const;
    Rect clockArea() const;       // virtual time and speed
    Rect keyArea(int key) const;  // the board's key `key`, in the order of its description
    // The keypad key (index into the board's description) that a shortcut presses, by SDL's key name; -1:
    // none.
    int keyForShortcut(const std::string& name) const;
    // Handles the input events waiting in SDL's queue (board process, while no boot runs).
    void handleEvents();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A window for the runner's --window as the options say (--scale, --mute, --speed), after checking that there
// is a display to open it on. Returns null and sets `error` when there is none.
std::unique_ptr<LiveSession> openWindow(Board& board, const Options& options, std::string& error);

}  // namespace vboard
