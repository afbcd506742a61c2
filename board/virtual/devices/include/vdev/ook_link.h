// An on-off-keyed transmitter module (its supply switched by one line, on while that line is low; a high
// level on its modulation line keys the carrier) and a receiver that decodes what it sends the way the light
// bar does. Each decoded frame goes to the board log, to the listener and to the frame list; the keyed
// carrier can be written as OOK pulse data (pulse and gap lengths in microseconds, one burst per package).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "vdev/rf_decoder.h"
#include "vdev/device.h"

namespace vdev {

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

class OokLink final : public PinWatcher {
  public:
    using Listener = std::function<void(const RfFrame&)>;
    using TextSink = std::function<void(const std::string&)>;

    OokLink(Pin supply, Pin modulation);
    ~OokLink();
    OokLink(const OokLink&) = delete;
    OokLink& operator=(const OokLink&) = delete;

    // Where each decoded frame goes as one JSON line, and the carrier as OOK pulse data packages; either may
    // be left empty.
    void setTextSinks(TextSink frames, TextSink pulses);
    void attach();
    void detach();  // flushes a pending pulse package
    bool powered() const;
    const std::vector<RfFrame>& frames() const { return frames_; }
    void setListener(Listener l) { listener_ = std::move(l); }
    // What the receiver makes of a code, for the board log and the JSON lines.
    void setMeaning(std::function<RfCodeMeaning(std::uint8_t code)> meaning) {
        meaning_ = std::move(meaning);
    }
    RfCodeMeaning meaning(std::uint8_t code) const { return meaning_ ? meaning_(code) : RfCodeMeaning{}; }

    void pinChanged(Pin pin, bool level, Ticks when) override;

  private:
    void onFrame(const RfFrame& f);
    void flushPulses(bool force);

    Pin supply_;
    Pin modulation_;
    RfDecoder decoder_;
    OokPulseRecorder recorder_;
    Event quiet_;
    std::vector<RfFrame> frames_;
    Listener listener_;
    std::function<RfCodeMeaning(std::uint8_t code)> meaning_;
    TextSink frameSink_, pulseSink_;
    bool attached_ = false;
};

}  // namespace vdev
