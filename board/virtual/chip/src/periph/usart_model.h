// USARTs in asynchronous mode: frame timing from BRR, the transmit data and shift registers with TXE and TC,
// the receive data register with RXNE, ORE and IDLE, and their interrupt.
#pragma once
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "gpio_port.h"
#include "periph_model.h"
#include "vmcu/event.h"
#include "vmcu/periph/usart.h"

namespace vmcu {

using stm32f412::UsartInstance;

class UsartModel final : public PeriphModel, public SerialLine {
  public:
    explicit UsartModel(const UsartInstance& instance);
    void reset() override;
    std::uint32_t onRead(unsigned index, Reg32& reg) override;
    void onWrite(unsigned index, Reg32& reg, std::uint32_t value) override;

    void onTransmit(std::function<void(std::uint8_t, Ticks)> sink) override { sink_ = std::move(sink); }
    void receiveFrame(std::uint8_t byte) override;
    void receive(const std::uint8_t* data, std::size_t length) override;
    Ticks byteTime() const override;
    double bytesPerSecond() const override;
    std::uint32_t baud() const override;

  private:
    std::uint32_t clockHz() const;
    // Bit time in kernel clock cycles (the USARTDIV the BRR encodes, times the oversampling).
    std::uint32_t bitCycles() const;
    unsigned frameHalfBits() const;
    bool enabled(std::uint32_t direction) const;
    void startTransmission(Ticks start);
    void transmissionDone();
    void deliverPaced();
    void raiseInterrupts();

    const UsartInstance& instance_;
    USART_TypeDef& regs_;
    AfOutput txLine_;
    std::function<void(std::uint8_t, Ticks)> sink_;
    std::uint16_t tdr_ = 0;
    std::uint16_t shift_ = 0;
    bool shifting_ = false;
    Ticks shiftEnd_ = 0;
    std::uint16_t rdr_ = 0;
    bool statusReadWithTc_ = false;
    bool statusReadWithErrors_ = false;
    Event txDone_;
    Event idle_;
    Event paced_;
    Ticks pacedLast_ = 0;
    std::deque<std::uint8_t> pacedBytes_;
};

}  // namespace vmcu
