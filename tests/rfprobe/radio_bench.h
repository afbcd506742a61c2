// The radio demonstration's modules on the rfprobe board inside the test process, at the firmware's 100 MHz
// clock and with its console: the C library's output reaches USART1 as on the chip, and the board's own
// transceiver sits on the three-wire bus.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "vboard/bench.h"
#include "vboard/rfprobe.h"

namespace rfprobe_test {

class RadioBench {
  public:
    RadioBench();

    // Powers the board up and runs `body` as the firmware's main, after the clock and console set-up.
    void run(const std::function<void()>& body);
    const std::string& console() const { return bench_.serial(); }
    // Forgets what the console has sent so far.
    void clearConsole() { consoleStart_ = bench_.serial().size(); }
    std::string consoleSinceClear() const { return bench_.serial().substr(consoleStart_); }
    bool logged(const std::string& part) const { return bench_.logged(part); }

    vboard::rfprobe::Board board;
    // Every packet the transceiver sent.
    std::vector<vdev::AirPacket> sent;

  private:
    vboard::Bench bench_;
    std::size_t consoleStart_ = 0;
};

// Firmware side: a packet from another radio, on the demonstration's channel and address.
bool fromAir(vboard::rfprobe::Board& board, const std::vector<std::uint8_t>& payload);

}  // namespace rfprobe_test
