// A resistor from a line to the supply: it holds the line high while nothing drives it (a chip select while
// the MCU's pins still float after a reset, a supply switch that must stay off).
#pragma once
#include "vdev/device.h"

namespace vdev {

class PullUp {
  public:
    explicit PullUp(Pin line) : line_(line) {}
    PullUp(const PullUp&) = delete;
    PullUp& operator=(const PullUp&) = delete;

    void attach() { pins().drive(line_, DeviceDrive::WeakHigh, this); }
    void detach() { pins().drive(line_, DeviceDrive::None, this); }
    Pin line() const { return line_; }

  private:
    Pin line_;
};

}  // namespace vdev
