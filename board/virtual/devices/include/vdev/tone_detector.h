// Hears the buzzer line: a tone is a train of rising edges with a steady period; it starts at the first full
// period and ends when the edges stop for three periods.
#pragma once
#include <functional>
#include <optional>

#include "vdev/device.h"

namespace vdev {

struct Tone {
    Ticks start = 0;
    Ticks end = 0;  // the end of the last period heard
    double hz = 0;
};

class ToneDetector {
  public:
    static constexpr Ticks kMinPeriod = 50 * kTicksPerUs;  // 20 kHz
    static constexpr Ticks kMaxPeriod = 50 * kTicksPerMs;  // 20 Hz

    struct Listener {
        std::function<void(const Tone&)> started;
        std::function<void(const Tone&)> ended;
    };
    explicit ToneDetector(Listener l) : listener_(std::move(l)) {}

    void edge(bool level, Ticks when);
    // When the tone ends unless another edge comes (kNever while silent).
    Ticks silenceDeadline() const;
    // Called at or after silenceDeadline(): closes the running tone.
    void silence(Ticks now);
    bool sounding() const { return tone_.has_value(); }
    double hz() const { return tone_ ? tone_->hz : 0; }

  private:
    Listener listener_;
    std::optional<Ticks> lastRise_;
    Ticks period_ = 0;
    std::optional<Tone> tone_;
};

}  // namespace vdev
