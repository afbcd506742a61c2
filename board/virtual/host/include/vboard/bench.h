// Code on a board in a test, the way the runner runs each boot: the MCU powers up, the board's devices go
// live, and the code runs as the firmware's main() until it returns or the MCU stops. The test drives and
// reads the board through the board's own objects (keys, memories, lamps, ...), as the runner does.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vboard/board.h"
#include "vmcu/mcu.h"
#include "vmcu/time.h"

namespace vboard {

class Bench {
  public:
    // Takes the board log and the console USART's output; `board` stays the caller's.
    explicit Bench(Board& board);
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // Powers the MCU up (every model in its reset state, virtual time and reset flags from `config`) and
    // attaches the board.
    void powerUp(const vmcu::BootConfig& config = {});
    // Runs `firmware` as main() until it returns (FirmwareExited) or the MCU stops; returns why. The board
    // stays attached until the next power-up or the end of the bench.
    vmcu::StopReason run(const std::function<void()>& firmware, void (*systemInit)() = nullptr);
    vmcu::StopReason boot(const std::function<void()>& firmware, const vmcu::BootConfig& config = {}) {
        powerUp(config);
        return run(firmware);
    }

    // The board log since the bench was set up, one event a line, without the time.
    const std::vector<std::string>& log() const { return log_; }
    bool logged(const std::string& part) const;
    // Every byte the console USART has sent.
    const std::string& serial() const { return serial_; }
    // Bytes into the console USART's RX, back to back at the line's rate.
    void sendSerial(const std::vector<std::uint8_t>& bytes);

  private:
    Board& board_;
    bool attached_ = false;
    std::vector<std::string> log_;
    std::string serial_;
};

// Firmware side: a busy-wait until virtual time `when` (interrupts are taken meanwhile).
void spinUntil(vmcu::Ticks when);

}  // namespace vboard
