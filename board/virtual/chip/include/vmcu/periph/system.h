// Host access to small system parts of the MCU: the unique device ID and the independent watchdog.
#pragma once
#include <array>
#include <cstdint>

#include "vmcu/time.h"

namespace vmcu {

// The 96-bit unique device ID (UID_BASE): 12 bytes, byte 0 being bits 7:0 of the first word. It is a
// property of the chip, so it keeps its value across resets.
class UniqueId {
  public:
    using Bytes = std::array<std::uint8_t, 12>;
    static constexpr Bytes kDefault = {0x33, 0x00, 0x2E, 0x00, 0x0D, 0x47,
                                       0x33, 0x31, 0x31, 0x31, 0x38, 0x35};

    void set(const Bytes& bytes) { bytes_ = bytes; }
    const Bytes& bytes() const { return bytes_; }
    std::uint32_t word(unsigned i) const;

  private:
    Bytes bytes_ = kDefault;
};

UniqueId& uniqueId();

// The independent watchdog as the board sees it.
class WatchdogState {
  public:
    virtual ~WatchdogState() = default;
    virtual bool started() const = 0;
    // When the counter reaches 0 and resets the MCU, unless reloaded before; kNever when not started.
    virtual Ticks expiry() const = 0;
};

WatchdogState& watchdog();

}  // namespace vmcu
