// The host side of a USART: the bytes it puts on the line and the bytes that arrive from it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "vmcu/time.h"

namespace vmcu {

class SerialLine {
  public:
    virtual ~SerialLine() = default;
    // Called with every byte the USART has finished sending, at the moment its stop bit ended.
    virtual void setTxSink(std::function<void(std::uint8_t byte, Ticks end)> sink) = 0;
    // One complete frame arrives on RX now (its stop bit just ended).
    virtual void receive(std::uint8_t byte) = 0;
    // Queues bytes that arrive back to back, one per byte time, the first one byte time from now.
    virtual void send(const std::uint8_t* data, std::size_t length) = 0;
    // Duration of one frame (start, data, parity and stop bits) with the current settings; kNever while the
    // baud rate is not set.
    virtual Ticks byteTime() const = 0;
    virtual double bytesPerSecond() const = 0;
    virtual std::uint32_t baud() const = 0;
};

// The line of USART`n` (1, 2 or 6).
SerialLine& usart(unsigned n);

}  // namespace vmcu
