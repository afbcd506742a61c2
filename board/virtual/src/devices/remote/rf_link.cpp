/*
 * Follows the radio module's modulation pin and feeds its edges along two paths. The decoder turns
 * them into frames, which are stored, logged and passed to the sink and listener; the recorder,
 * used only when there is a pulse sink, collects them into packages of pulse text. A timer set to
 * the recorder's quiet deadline closes a package once the edges stop.
 */
#include "vmcu/devices/remote/rf_link.h"

#include <algorithm>

#include "vmcu/cpu.h"
#include "vmcu/mcu.h"

namespace vmcu::remote {

namespace {
constexpr Pin kModulation{'B', 8};
constexpr Pin kSupply{'B', 9};

unsigned long micros(Ticks t) {
    // Adding half a microsecond's ticks before dividing rounds to the nearest microsecond instead
    // of down.
    return static_cast<unsigned long>((t + kTicksPerUs / 2) / kTicksPerUs);
}
}  // namespace

std::string OokPulseRecorder::header() {
    return ";pulse data\n;version 1\n;timescale 1us\n;freq1 433920000\n";
}

void OokPulseRecorder::edge(bool on, Ticks when) {
    // A repeated level is dropped so that since_ keeps the time of the last real change, from
    // which the package gap is measured.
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

std::string OokPulseRecorder::flush(Ticks now, bool force) {
    if (!active_ || pulses_.empty() || (!force && now < since_ + kPackageGap)) return {};
    // A carrier still on at the end of the package counts up to the package gap.
    if (pulses_.back().off == kNever) pulses_.back().off = std::min(now, since_ + kPackageGap);
    std::string text = ";ook " + std::to_string(pulses_.size()) + " pulses\n";
    for (std::size_t i = 0; i < pulses_.size(); ++i) {
        const Pulse& p = pulses_[i];
        // The last pulse has no successor to measure to, so its gap is written as the full package
        // gap.
        Ticks gap = i + 1 < pulses_.size() ? pulses_[i + 1].on - p.off : kPackageGap;
        text += std::to_string(micros(p.off - p.on)) + " " + std::to_string(micros(gap)) + "\n";
    }
    text += ";end\n";
    pulses_.clear();
    active_ = false;
    return text;
}

RfLink::RfLink()
    : decoder_([this](const RfFrame& f) { onFrame(f); }), quiet_([this] { flushPulses(false); }) {}

RfLink::~RfLink() {
    detach();
}

void RfLink::attach(TextSink frames, TextSink pulses) {
    if (attached_) return;
    attached_ = true;
    frameSink_ = std::move(frames);
    pulseSink_ = std::move(pulses);
    // The module's supply switch keeps a released PB9 high (module off); its modulation input pulls PB8 down.
    pins().drive(kSupply, DeviceDrive::WeakHigh, this);
    pins().drive(kModulation, DeviceDrive::WeakLow, this);
    pins().watch(kModulation, *this);
    decoder_.reset();
    // The decoder gets the present level as its starting point, because the watch reports only
    // later changes.
    decoder_.edge(pins().level(kModulation), now(), powered());
}

void RfLink::detach() {
    if (!attached_) return;
    // Forced, because the timer that would have closed an unfinished package is cancelled below.
    flushPulses(true);
    attached_ = false;
    quiet_.cancel();
    pins().unwatch(kModulation, *this);
    pins().drive(kSupply, DeviceDrive::None, this);
    pins().drive(kModulation, DeviceDrive::None, this);
}

bool RfLink::powered() const {
    return !pins().level(kSupply);
}

void RfLink::pinChanged(Pin, bool level, Ticks when) {
    decoder_.edge(level, when, powered());
    if (pulseSink_) {
        // The modulation pin counts as carrier only while the module has power, which is when its
        // supply pin is low.
        recorder_.edge(level && powered(), when);
        Ticks deadline = recorder_.quietDeadline();
        if (deadline == kNever)
            quiet_.cancel();
        else
            quiet_.scheduleAt(deadline);
    }
}

void RfLink::onFrame(const RfFrame& f) {
    frames_.push_back(f);
    boardLog(f.logLine());
    if (frameSink_) frameSink_(f.json() + "\n");
    if (listener_) listener_(f);
}

void RfLink::flushPulses(bool force) {
    if (!pulseSink_) return;
    std::string text = recorder_.flush(now(), force);
    if (!text.empty()) pulseSink_(text);
}

}  // namespace vmcu::remote
