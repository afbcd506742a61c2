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

struct RfFrame {
    Ticks start = 0;                      // the first data bit's rising edge
    std::array<std::uint8_t, 4> bytes{};  // as sent: three identity bytes, then the code byte
    bool powered = false;                 // the transmitter module had its supply at the first data edge

    std::uint32_t identity() const { return bytes[0] << 16 | bytes[1] << 8 | bytes[2]; }
    // Night brightness is bit 7 of a flash mode 1 to 15; other codes (170 included) are sent as they are.
    bool night() const { return (bytes[3] & 0x80) != 0 && (bytes[3] & 0x7F) >= 1 && (bytes[3] & 0x7F) <= 15; }
    std::uint8_t code() const { return night() ? static_cast<std::uint8_t>(bytes[3] & 0x7F) : bytes[3]; }
    std::string hex() const;   // 8 hex digits, byte 0 first
    std::string json() const;  // one line, no line end
    std::string logLine() const;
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
