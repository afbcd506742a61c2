/*
 * Rebuilds 32-bit radio frames from the edges of a transmitter's data line and formats them as
 * text or JSON. edge() times each level: a long low gap opens a frame, the length of each high
 * pulse gives a bit, and the rising edge after the 32nd bit hands the frame to sink_. A pulse or
 * gap out of range drops the frame.
 */
#include "vdev/rf_decoder.h"

#include <cstdio>

namespace vdev {

std::string RfFrame::hex() const {
    // Eight digits and the terminating zero.
    char buf[9];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2], bytes[3]);
    return buf;
}

namespace {

// A text as a JSON string (the names hold no control characters).
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string RfFrame::describe(const RfCodeMeaning& meaning) const {
    const std::string code = "code " + std::to_string(this->code());
    std::string text;
    if (meaning.mode > 0)
        text = "MODE " + std::to_string(meaning.mode) + ": " + meaning.name + " (" + code + ")";
    else if (!meaning.name.empty())
        text = meaning.name + " (" + code + ")";
    else
        text = code;
    if (hasBrightness()) text += night() ? " by night" : " by day";
    return text;
}

std::string RfFrame::json(const RfCodeMeaning& meaning) const {
    char head[160];
    std::snprintf(head, sizeof head,
                  "{\"t\":%.6f,\"start\":%.6f,\"bytes\":\"%s\",\"id\":\"%06X\",\"code\":%u", toSeconds(end),
                  toSeconds(start), hex().c_str(), identity(), code());
    std::string line = head;
    if (meaning.mode > 0) line += ",\"mode\":" + std::to_string(meaning.mode);
    if (!meaning.name.empty()) line += ",\"name\":" + quoted(meaning.name);
    if (hasBrightness()) line += std::string(",\"night\":") + (night() ? "true" : "false");
    return line + ",\"powered\":" + (powered ? "true" : "false") + "}";
}

std::string RfFrame::logLine(const RfCodeMeaning& meaning) const {
    char id[16];
    std::snprintf(id, sizeof id, "%06X", identity());
    return "rf frame " + hex() + " from " + id + ": " + describe(meaning) +
           (powered ? "" : " (transmitter unpowered)");
}

void RfDecoder::reset() {
    state_ = State::Idle;
    // Forgetting the level makes the next edge a mere starting point, since no time can be
    // measured from it.
    known_ = false;
    bits_ = 0;
}

void RfDecoder::startFrame(Ticks when, bool powered) {
    state_ = State::Data;
    frame_ = RfFrame{};
    // The frame starts at the rising edge of its first pulse, after the sync gap.
    frame_.start = when;
    frame_.powered = powered;
    bits_ = 0;
}

void RfDecoder::edge(bool level, Ticks when, bool powered) {
    // A repeated level is no edge and must not restart the timing.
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
            frame_.end = when;
            sink_(frame_);
            state_ = State::Idle;
        } else if (state_ == State::Data && (held < kMinPulse || held > kMaxPulse)) {
            state_ = State::Idle;
        }
        // This runs after the state went idle above, so a gap that breaks one frame can open the
        // next.
        if (state_ == State::Idle && held >= kMinSync) startFrame(when, powered);
        return;
    }
    // A falling edge ends a data pulse: its length is the bit.
    if (state_ != State::Data) return;
    if (bits_ >= 32 || held < kMinPulse || held > kMaxPulse) {
        state_ = State::Idle;
        return;
    }
    // Bits fill each byte from the lowest up: bit 10 sets 0x04 in byte 1.
    if (held >= kBitThreshold) frame_.bytes[bits_ / 8] |= static_cast<std::uint8_t>(1u << (bits_ % 8));
    ++bits_;
}

}  // namespace vdev
