/*
 * Simulates a radio transmitter module keyed on and off by a modulation line. Each edge on that
 * line goes to the decoder, whose finished frames are stored, logged and passed to the frame sink
 * and the listener. With a pulse sink set, the edges also go to a recorder, which writes them as
 * text packages once the carrier has been quiet long enough.
 */
#include "vdev/ook_link.h"

#include <algorithm>

namespace vdev {

namespace {
// Rounds to the nearest microsecond, halves upwards.
unsigned long micros(Ticks t) {
    return static_cast<unsigned long>((t + kTicksPerUs / 2) / kTicksPerUs);
}
}  // namespace

std::string OokPulseRecorder::header() {
    return ";pulse data\n;version 1\n;timescale 1us\n;freq1 433920000\n";
}

void OokPulseRecorder::edge(bool on, Ticks when) {
    // A repeated level is dropped only within a package; after a flush, an "on" opens a new pulse
    // even if on_ is still set.
    if (on == on_ && active_) return;
    if (on) {
        pulses_.push_back({when, kNever});
        active_ = true;
    } else if (!pulses_.empty() && pulses_.back().off == kNever) {
        pulses_.back().off = when;
    }
    on_ = on;
    since_ = when;
}

// Returns empty text while there is nothing to write or the last edge is less than kPackageGap
// ago; force skips that wait.
std::string OokPulseRecorder::flush(Ticks now, bool force) {
    if (!active_ || pulses_.empty() || (!force && now < since_ + kPackageGap)) return {};
    // A carrier still on at the end of the package counts up to the package gap.
    if (pulses_.back().off == kNever) pulses_.back().off = std::min(now, since_ + kPackageGap);
    std::string text = ";ook " + std::to_string(pulses_.size()) + " pulses\n";
    for (std::size_t i = 0; i < pulses_.size(); ++i) {
        const Pulse& p = pulses_[i];
        // No pulse follows the last one, so its gap is given as the package gap.
        Ticks gap = i + 1 < pulses_.size() ? pulses_[i + 1].on - p.off : kPackageGap;
        text += std::to_string(micros(p.off - p.on)) + " " + std::to_string(micros(gap)) + "\n";
    }
    text += ";end\n";
    pulses_.clear();
    active_ = false;
    return text;
}

OokLink::OokLink(Pin supply, Pin modulation)
    : supply_(supply),
      modulation_(modulation),
      decoder_([this](const RfFrame& f) { onFrame(f); }),
      quiet_([this] { flushPulses(false); }) {}

OokLink::~OokLink() {
    detach();
}

void OokLink::setTextSinks(TextSink frames, TextSink pulses) {
    frameSink_ = std::move(frames);
    pulseSink_ = std::move(pulses);
}

void OokLink::attach() {
    if (attached_) return;
    attached_ = true;
    // The module's supply switch keeps a released supply line high (module off); its modulation input pulls
    // the modulation line down.
    pins().drive(supply_, DeviceDrive::WeakHigh, this);
    pins().drive(modulation_, DeviceDrive::WeakLow, this);
    pins().watch(modulation_, *this);
    decoder_.reset();
    // Tells the decoder the starting level, as no edge reports it.
    decoder_.edge(pins().level(modulation_), now(), powered());
}

void OokLink::detach() {
    if (!attached_) return;
    // Must come before the timer is cancelled, or a package still open would be lost.
    flushPulses(true);
    attached_ = false;
    quiet_.cancel();
    pins().unwatch(modulation_, *this);
    pins().drive(supply_, DeviceDrive::None, this);
    pins().drive(modulation_, DeviceDrive::None, this);
}

bool OokLink::powered() const {
    // The supply switch is active low.
    return !pins().level(supply_);
}

void OokLink::pinChanged(Pin, bool level, Ticks when) {
    decoder_.edge(level, when, powered());
    if (pulseSink_) {
        // A high modulation line counts as carrier only while the module has power.
        recorder_.edge(level && powered(), when);
        Ticks deadline = recorder_.quietDeadline();
        if (deadline == kNever)
            quiet_.cancel();
        else
            quiet_.scheduleAt(deadline);
    }
}

void OokLink::onFrame(const RfFrame& f) {
    frames_.push_back(f);
    const RfCodeMeaning m = meaning(f.code());
    boardLog(f.logLine(m));
    if (frameSink_) frameSink_(f.json(m) + "\n");
    if (listener_) listener_(f);
}

void OokLink::flushPulses(bool force) {
    if (!pulseSink_) return;
    std::string text = recorder_.flush(now(), force);
    if (!text.empty()) pulseSink_(text);
}

}  // namespace vdev
