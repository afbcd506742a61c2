// The bus behind one SPI controller: the devices on its SCK/MISO/MOSI lines, each with its own chip-select
// pin.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "vmcu/periph/pins.h"
#include "vmcu/spi_device.h"

namespace vmcu {

class SpiBus {
  public:
    SpiBus();
    ~SpiBus();
    SpiBus(const SpiBus&) = delete;
    SpiBus& operator=(const SpiBus&) = delete;

    // Wires `device` to the bus with its active-low chip select on `chipSelect`; the device hears select()
    // on every edge of that line (and at once if the line is low already).
    void attach(SpiDevice& device, Pin chipSelect);
    void detach(SpiDevice& device);

    // One byte clocked on the bus (called by the SPI model at the end of the byte): every selected device
    // sees `mosi`; MISO carries what the selected device drives, 0xFF (pulled up) when none is selected.
    std::uint8_t exchange(std::uint8_t mosi);

  private:
    struct Slot;
    std::vector<std::unique_ptr<Slot>> slots_;
    bool warnedShared_ = false;
};

// The bus of controller SPI`n` (1 to 3).
SpiBus& spiBus(unsigned n);

}  // namespace vmcu
