// Runs pieces of the remote's firmware on the virtual MCU inside the test process, without the kernel, and
// collects what leaves on the serial line.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "vmcu/mcu.h"
#include "vmcu/time.h"

namespace t60_test {

// Runs `body` as the firmware of one boot that starts with the given RCC reset flags; returns why it ended
// (FirmwareExited when `body` returned).
vmcu::StopReason runOnMcu(const std::function<void()>& body, std::uint32_t resetFlags = 0);

// Every byte USART1 puts on the line while the capture exists.
class SerialCapture {
  public:
    SerialCapture();
    ~SerialCapture();
    SerialCapture(const SerialCapture&) = delete;
    SerialCapture& operator=(const SerialCapture&) = delete;
    const std::string& bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

// Firmware side: the core spins until virtual time `when`; interrupts are taken meanwhile.
void runUntil(vmcu::Ticks when);

// Firmware side: serves the send queue the way the UART task does (a chunk whenever the transmitter is idle)
// until everything queued is on the line.
void drainSendQueue();

}  // namespace t60_test
