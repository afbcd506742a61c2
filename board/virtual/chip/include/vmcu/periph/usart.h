// A USART's line, seen from the USART: the bytes it transmits, and the bytes it receives.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "vmcu/time.h"

namespace vmcu {

class SerialLine {
  public:
    virtual ~SerialLine() = default;
    // Called with every byte the USART has finished transmitting, at the moment its stop bit ended.
    virtual void onTransmit(std::function<void(std::uint8_t byte, Ticks end)> sink) = 0;
    // One complete frame has just been received on RX (its stop bit ended now).
    virtual void receiveFrame(std::uint8_t byte) = 0;
    // Bytes the USART receives back to back, one per byte time, the first one byte time from now.
    virtual void receive(const std::uint8_t* data, std::size_t length) = 0;
    // Duration of one frame (start, data, parity and stop bits) with the current settings; kNever while the
    // baud rate is not set.
    virtual Ticks byteTime() const = 0;
    virtual double bytesPerSecond() const = 0;
    virtual std::uint32_t baud() const = 0;
};

// The line of USART`n` (1, 2 or 6).
SerialLine& usart(unsigned n);

}  // namespace vmcu
