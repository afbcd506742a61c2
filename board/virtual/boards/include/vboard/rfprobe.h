// The radio demonstration's board: the MCU on a bench supply, its console on USART1, and a 2.4 GHz packet
// transceiver on a bit-banged three-wire SPI bus. Scenario word `radio` puts a packet on the air; --radio-log
// records every packet the transceiver sends; --radio-cal-mismatch fits a chip whose calibration read-back
// does not match. The runner and the tests drive and read the very same object.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "vboard/board.h"
#include "vboard/output_file.h"
#include "vdev/packet_transceiver.h"

namespace vboard::rfprobe {

// What the other radio on the air sends by default: the demonstration's own channel and address.
inline constexpr std::uint8_t kPeerChannel = 0;
inline const std::vector<std::uint8_t> kPeerAddress{0xCC, 0xCC, 0xCC, 0xCC, 0xCC};

class Board final : public vboard::Board {
  public:
    Board();
    ~Board() override;

    // A packet from another radio arrives now; true when the transceiver took it.
    bool fromAir(const vdev::AirPacket& packet);

    std::string prepare() override;
    void attach() override;
    void detach() override;
    bool externalPower() const override { return true; }
    bool benchSupply() const override { return true; }

    vdev::PacketTransceiver radio;
    // The file the option names (empty: none).
    std::string radioLogFile;

  private:
    void addScenarioWords();
    OutputFile radioLog_;
};

}  // namespace vboard::rfprobe
