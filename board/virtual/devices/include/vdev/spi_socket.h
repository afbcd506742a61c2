// The place of a memory chip on an SPI bus: the bus, the chip-select line with its pull-up, and the chip in
// it, which may be changed between boots (a memory image opened once the options are known). The pull-up is
// up before the chip connects, so that a power-up is no frame. Reads like a pointer to the chip.
#pragma once
#include <memory>
#include <utility>

#include "vdev/pull_up.h"
#include "vdev/spi_chip.h"

namespace vdev {

template <typename Chip>
class SpiSocket {
  public:
    SpiSocket(unsigned bus, Pin chipSelect, std::unique_ptr<Chip> chip)
        : bus_(bus), pullUp_(chipSelect), chip_(std::move(chip)) {}

    // Puts another chip in (the board is not attached).
    SpiSocket& operator=(std::unique_ptr<Chip> chip) {
        chip_ = std::move(chip);
        return *this;
    }

    void attach() {
        pullUp_.attach();
        if (chip_) chip_->connect(vmcu::spiBus(bus_), pullUp_.line());
    }
    void detach() {
        if (chip_) chip_->disconnect();
        pullUp_.detach();
    }

    Pin chipSelect() const { return pullUp_.line(); }
    Chip* get() const { return chip_.get(); }
    Chip* operator->() const { return chip_.get(); }
    Chip& operator*() const { return *chip_; }
    explicit operator bool() const { return chip_ != nullptr; }

  private:
    unsigned bus_;
    PullUp pullUp_;
    std::unique_ptr<Chip> chip_;
};

}  // namespace vdev
