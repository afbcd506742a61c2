// The target's side of a three-wire SPI bus (clock, one data line for both directions, select active low),
// in mode 0: the master changes the data line while the clock is low and the target samples it on the rising
// edge; when the target answers, it puts each bit on the line at the falling edge before the rising edge on
// which the master reads it. Whether a byte is written or read is the target's choice, made before each byte
// after the first (the command): it drives the line only for the bytes it answers, and lets go of it at the
// end of the frame.
#pragma once
#include <cstdint>
#include <optional>

#include "vdev/device.h"

namespace vdev {

// What sits behind the bus: a byte-level view of one select frame.
class ThreeWireTarget {
  public:
    // Select went low (a frame begins) or high (it ends).
    virtual void select(bool selected) = 0;
    // A whole byte written by the master; the first of a frame is the command.
    virtual void written(std::uint8_t byte) = 0;
    // Before each byte after the command: the byte the target answers, or nothing when the master writes it.
    virtual std::optional<std::uint8_t> answer() = 0;
    // The master clocked in the whole of an answered byte.
    virtual void answered(std::uint8_t byte) = 0;

  protected:
    ~ThreeWireTarget() = default;
};

class ThreeWireSpi final : public PinWatcher {
  public:
    ThreeWireSpi(Pin clock, Pin data, Pin select, ThreeWireTarget& target);
    ~ThreeWireSpi();
    ThreeWireSpi(const ThreeWireSpi&) = delete;
    ThreeWireSpi& operator=(const ThreeWireSpi&) = delete;

    void attach();
    void detach();

    void pinChanged(Pin pin, bool level, Ticks when) override;

  private:
    void clockEdge(bool rising);
    void driveBit();
    void release();

    Pin clock_, data_, select_;
    ThreeWireTarget& target_;
    bool attached_ = false;
    bool selected_ = false;
    unsigned bits_ = 0;       // rising edges seen in the current byte
    bool byteDone_ = false;   // a byte ended; the next falling edge begins the next one
    bool answering_ = false;  // the target drives the current byte
    std::uint8_t shift_ = 0;  // bits written so far, or the byte being answered
};

}  // namespace vdev
