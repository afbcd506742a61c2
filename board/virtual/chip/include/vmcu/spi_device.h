// A device on the SPI bus of the virtual board, seen the way the chip's pins see it: a chip-select line and
// one full-duplex byte exchange per eight clocks.
#pragma once
#include <cstdint>

namespace vmcu {

class SpiDevice {
  public:
    virtual ~SpiDevice() = default;
    // Chip-select edge: selected when the (active-low) line goes low, deselected when it goes high.
    virtual void select(bool selected) = 0;
    // One byte clocked while selected: `mosi` in, the returned byte out on MISO.
    virtual std::uint8_t exchange(std::uint8_t mosi) = 0;
};

}  // namespace vmcu
