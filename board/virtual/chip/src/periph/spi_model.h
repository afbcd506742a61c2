// SPI controllers in master mode: baud rate from PCLK, TXE/RXNE/BSY/OVR/MODF, full-duplex byte (or
// half-word) exchanges with the devices of their bus, and the SPI interrupt.
#pragma once
#include <utility>
#include <vector>

#include "gpio_port.h"
#include "periph_model.h"
#include "vmcu/event.h"
#include "vmcu/periph/spi.h"

namespace vmcu {

using stm32f412::SpiInstance;

class SpiModel final : public PeriphModel {
  public:
    explicit SpiModel(const SpiInstance& instance);
    void reset() override;
    std::uint32_t onRead(unsigned index, Reg32& reg) override;
    void onWrite(unsigned index, Reg32& reg, std::uint32_t value) override;
    // The devices on this controller's SCK, MISO and MOSI lines.
    SpiBus& bus() { return bus_; }

  private:
    bool master() const;
    Ticks frameTime() const;
    void startTransfer(Ticks start);
    void transferDone();
    void refreshLines();
    void raiseInterrupts();

    const SpiInstance& instance_;
    SpiBus bus_;
    SPI_TypeDef& regs_;
    AfOutput sckLine_;
    AfOutput mosiLine_;
    std::uint16_t tdr_ = 0;
    std::uint16_t shift_ = 0;
    std::uint16_t rdr_ = 0;
    bool shifting_ = false;
    Ticks shiftEnd_ = 0;
    bool dataReadWithOvr_ = false;
    bool statusReadWithModf_ = false;
    Event done_;
};

}  // namespace vmcu
