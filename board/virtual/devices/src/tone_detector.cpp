/*
 * Finds tones in a pin's rising edges. A period within range starts or extends a tone; one out of
 * range, or a call to silence(), ends it.
 */
#include "vdev/tone_detector.h"

namespace vdev {

void ToneDetector::edge(bool level, Ticks when) {
    if (!level) return;
    if (lastRise_) {
        Ticks p = when - *lastRise_;
        if (p >= kMinPeriod && p <= kMaxPeriod) {
            period_ = p;
            if (!tone_) {
                tone_ = Tone{*lastRise_, when, static_cast<double>(kTicksPerSecond) / static_cast<double>(p)};
                if (listener_.started) listener_.started(*tone_);
            }
            tone_->end = when;
        } else if (tone_) {
            silence(when);
        }
    }
    // The edge that ends one tone can be the first of the next.
    lastRise_ = when;
}

Ticks ToneDetector::silenceDeadline() const {
    // Three periods without a rise count as silence.
    return tone_ ? tone_->end + 3 * period_ : kNever;
}

void ToneDetector::silence(Ticks now) {
    (void)now;
    if (!tone_) return;
    Tone t = *tone_;
    t.end += period_;  // the last period heard ran to its end
    tone_.reset();
    lastRise_.reset();
    if (listener_.ended) listener_.ended(t);
}

}  // namespace vdev
