/*
 * Passes each level change of the buzzer line to the tone detector, logs where tones start and
 * end, and keeps the finished ones.
 */
#include "vdev/buzzer.h"

#include <cmath>

namespace vdev {

Buzzer::Buzzer(Pin line)
    : line_(line),
      detector_({[](const Tone& t) { boardLog("tone on " + std::to_string(std::lround(t.hz)) + " Hz"); },
                 [this](const Tone& t) {
                     tones_.push_back(t);
                     boardLog("tone off");
                 }}),
      silence_([this] { detector_.silence(now()); }) {}

Buzzer::~Buzzer() {
    detach();
}

void Buzzer::attach() {
    if (attached_) return;
    attached_ = true;
    pins().watch(line_, *this);
}

void Buzzer::detach() {
    if (!attached_) return;
    attached_ = false;
    pins().unwatch(line_, *this);
    silence_.cancel();
}

void Buzzer::pinChanged(Pin, bool level, Ticks when) {
    detector_.edge(level, when);
    rearm();
}

// A tone ends by edges failing to come, which no pin change reports, so each edge moves the timed
// event to the detector's new deadline.
void Buzzer::rearm() {
    Ticks deadline = detector_.silenceDeadline();
    if (deadline == kNever)
        silence_.cancel();
    else
        silence_.scheduleAt(deadline);
}

}  // namespace vdev
