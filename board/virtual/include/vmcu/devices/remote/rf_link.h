// The 433 MHz transmitter module (supply switched by PB9: on while the line is low; modulation on PB8, a high
// level keys the carrier) and a receiver that decodes what it sends the way the light bar does. Each decoded
// frame goes to the board log, to the listener and to the frame list; the keyed carrier can be written as OOK
// pulse data (pulse and gap lengths in microseconds, one burst per package).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "vmcu/devices/remote/rf_decoder.h"
#include "vmcu/event.h"
#include "vmcu/periph/pins.h"

namespace vmcu::remote {

// Collects the carrier's on and off times and renders them as OOK pulse data text packages.
class OokPulseRecorder {
  public:
    // A package ends after this long without a change.
    static constexpr Ticks kPackageGap = 20 * kTicksPerMs;

    static std::string header();
    void edge(bool on, Ticks when);
    // Closes the package if the line has been quiet long enough (or `force`); returns its text, or "".
    std::string flush(Ticks now, bool force = false);
    Ticks quietDeadline() const { return active_ ? since_ + kPackageGap : kNever; }

  private:
    struct Pulse {
        Ticks on = 0, off = 0;
    };
    std::vector<Pulse> pulses_;
    bool active_ = false;
    bool on_ = false;
    Ticks since_ = 0;
};

class RfLink final : public PinWatcher {
  public:
    using Listener = std::function<void(const RfFrame&)>;
    using TextSink = std::function<void(const std::string&)>;

    RfLink();
    ~RfLink();
    RfLink(const RfLink&) = delete;
    RfLink& operator=(const RfLink&) = delete;

    // `frames` gets each decoded frame as one JSON line, `pulses` OOK pulse data packages; either may be
    // empty.
    void attach(TextSink frames = {}, TextSink pulses = {});
    void detach();  // flushes a pending pulse package
    bool powered() const;
    const std::vector<RfFrame>& frames() const { return frames_; }
    void setListener(Listener l) { listener_ = std::move(l); }

    void pinChanged(Pin pin, bool level, Ticks when) override;

  private:
    void onFrame(const RfFrame& f);
    void flushPulses(bool force);

    RfDecoder decoder_;
    OokPulseRecorder recorder_;
    Event quiet_;
    std::vector<RfFrame> frames_;
    Listener listener_;
    TextSink frameSink_, pulseSink_;
    bool attached_ = false;
};

}  // namespace vmcu::remote
