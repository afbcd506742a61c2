// The radio demonstration's modules on the virtual MCU inside the test process, without the runner, at the
// firmware's 100 MHz clock: the transceiver sits on the three-wire bus (PB3 clock, PB4 data, PB6 select), the
// console is captured from USART1 and every packet the transceiver sends is kept.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "vmcu/devices/packet_transceiver.h"

namespace rfprobe_test {

class RadioBench {
  public:
    explicit RadioBench(vdev::PacketTransceiver::Options options = {});

    // Boots the MCU and runs `body` as its firmware, with the console and the transceiver live.
    void run(const std::function<void()>& body);

    vdev::PacketTransceiver radio;
    std::string console;
    std::vector<vdev::AirPacket> sent;
};

// Firmware side: hands a packet to the transceiver as if it came from the air.
bool fromAir(vdev::PacketTransceiver& radio, const std::vector<std::uint8_t>& payload,
             std::uint8_t channel = 0);

}  // namespace rfprobe_test
