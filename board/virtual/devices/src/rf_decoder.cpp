#include "vdev/rf_decoder.h"

#include <cstdio>

namespace vdev {

std::string RfFrame::hex() const {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2], bytes[3]);
    return buf;
}

std::string RfFrame::json() const {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "{\"t\":%.6f,\"bytes\":\"%s\",\"id\":\"%06X\",\"code\":%u,\"night\":%s,\"powered\":%s}",
                  toSeconds(start), hex().c_str(), identity(), code(), night() ? "true" : "false",
                  powered ? "true" : "false");
    return buf;
}

std::string RfFrame::logLine() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "rf frame %s id %06X code %u %s%s", hex().c_str(), identity(), code(),
                  night() ? "night" : "day", powered ? "" : " (transmitter unpowered)");
    return buf;
}

void RfDecoder::reset() {
    state_ = State::Idle;
    known_ = false;
    bits_ = 0;
}

void RfDecoder::startFrame(Ticks when, bool powered) {
    state_ = State::Data;
    frame_ = RfFrame{};
    frame_.start = when;
    frame_.powered = powered;
    bits_ = 0;
}

void RfDecoder::edge(bool level, Ticks when, bool powered) {
    if (known_ && level == level_) return;
    const Ticks held = when - since_;
    const bool wasKnown = known_;
    known_ = true;
    level_ = level;
    since_ = when;
    if (!wasKnown) return;

    if (level) {
        // A rising edge ends a low stretch: a sync gap, the rest of a bit slot, or the trailing pulse's
        // start.
        if (state_ == State::Data && bits_ == 32) {
            sink_(frame_);
            state_ = State::Idle;
        } else if (state_ == State::Data && (held < kMinPulse || held > kMaxPulse)) {
            state_ = State::Idle;
        }
        if (state_ == State::Idle && held >= kMinSync) startFrame(when, powered);
        return;
    }
    // A falling edge ends a data pulse: its length is the bit.
    if (state_ != State::Data) return;
    if (bits_ >= 32 || held < kMinPulse || held > kMaxPulse) {
        state_ = State::Idle;
        return;
    }
    if (held >= kBitThreshold) frame_.bytes[bits_ / 8] |= static_cast<std::uint8_t>(1u << (bits_ % 8));
    ++bits_;
}

}  // namespace vdev
