// The light bar's view of the remote's 433 MHz on-off keying: a sync gap (low for at least 8 ms), 32 data
// bits each starting with a high pulse (about 0.5 ms for a 0, 1 ms for a 1) in a 1.5 ms slot, byte 0 first
// and each byte least significant bit first, then the rising edge of a trailing pulse that completes the
// frame. Fed with the level changes of the modulation line; anything that breaks the timing drops the frame.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "vdev/device.h"

namespace vdev {

// What a receiver makes of a frame's code: one of its modes, with the number and the name the remote shows
// for it, or another code with its name. Empty: a code it does not know.
struct RfCodeMeaning {
    int mode = 0;      // 0: not a mode
    std::string name;  // "Cruise1.", "power-off"
};

struct RfFrame {
    Ticks start = 0;                      // the first data bit's rising edge
    Ticks end = 0;                        // the trailing pulse's rising edge: the frame is complete
    std::array<std::uint8_t, 4> bytes{};  // as sent: three identity bytes, then the code byte
    bool powered = false;                 // the transmitter module had its supply at the first data edge

    std::uint32_t identity() const { return bytes[0] << 16 | bytes[1] << 8 | bytes[2]; }
    // Bit 7 is the brightness only on a flash mode 1 to 15 (set: night); other codes (16 and 85 included,
    // 170 with its bit 7) are sent as they are.
    bool hasBrightness() const { return (bytes[3] & 0x7F) >= 1 && (bytes[3] & 0x7F) <= 15; }
    bool night() const { return hasBrightness() && (bytes[3] & 0x80) != 0; }
    std::uint8_t code() const { return night() ? static_cast<std::uint8_t>(bytes[3] & 0x7F) : bytes[3]; }
    std::string hex() const;  // 8 hex digits, byte 0 first
    // "MODE 10: Cruise1. (code 11) by night", "power-off (code 170)", "code 48".
    std::string describe(const RfCodeMeaning& meaning) const;
    // One line, no line end: "t" is when the frame was complete, as in the board log; "start" its first
    // data bit. "mode" and "name" as far as the meaning has them, "night" only where the code has a
    // brightness.
    std::string json(const RfCodeMeaning& meaning = {}) const;
    std::string logLine(const RfCodeMeaning& meaning = {}) const;
};

class RfDecoder {
  public:
    static constexpr Ticks kMinSync = 8 * kTicksPerMs;
    static constexpr Ticks kMinPulse = 250 * kTicksPerUs;
    static constexpr Ticks kBitThreshold = 750 * kTicksPerUs;
    static constexpr Ticks kMaxPulse = 1250 * kTicksPerUs;

    using Sink = std::function<void(const RfFrame&)>;
    explicit RfDecoder(Sink sink) : sink_(std::move(sink)) {}

    // A change of the modulation line; `powered` is the module's supply at that moment.
    void edge(bool level, Ticks when, bool powered);
    void reset();

  private:
    enum class State { Idle, Data };
    void startFrame(Ticks when, bool powered);

    Sink sink_;
    State state_ = State::Idle;
    bool level_ = false;
    bool known_ = false;  // level_ has been seen at least once
    Ticks since_ = 0;     // time of the last change
    RfFrame frame_;
    int bits_ = 0;
};

}  // namespace vdev
