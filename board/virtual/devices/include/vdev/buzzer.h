// A buzzer on one line: knows from the pin's waveform when a tone sounds and at what frequency, logs each
// tone's start and end, and keeps the tones heard.
#pragma once
#include <vector>

#include "vdev/tone_detector.h"
#include "vdev/device.h"

namespace vdev {

class Buzzer final : public PinWatcher {
  public:
    explicit Buzzer(Pin line);
    ~Buzzer();
    Buzzer(const Buzzer&) = delete;
    Buzzer& operator=(const Buzzer&) = delete;

    void attach();
    void detach();
    bool sounding() const { return detector_.sounding(); }
    double hz() const { return detector_.hz(); }
    // Tones that have ended, oldest first.
    const std::vector<Tone>& tones() const { return tones_; }

    void pinChanged(Pin pin, bool level, Ticks when) override;

  private:
    void rearm();
    Pin line_;
    ToneDetector detector_;
    Event silence_;
    std::vector<Tone> tones_;
    bool attached_ = false;
};

}  // namespace vdev
