// The radio demonstration's board, as its schematic wires it: the MCU on a bench supply, its console on
// USART1, and a 2.4 GHz packet transceiver on a bit-banged three-wire SPI bus. Scenario word `radio` puts a
// packet on the air; --radio-log records every packet the transceiver sends; --radio-cal-mismatch fits a chip
// whose calibration read-back does not match. The runner and the tests drive and read the very same object.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "vboard/board.h"
#include "vboard/output_file.h"
#include "vdev/packet_transceiver.h"
#include "vdev/pull_up.h"

namespace vboard::rfprobe {

using vmcu::Pin;

// The transceiver's three-wire bus: clock, the one data line, select (active low, with a pull-up so that the
// chip stays deselected while the MCU's pins float after a reset).
inline constexpr Pin kRadioClock{'B', 3};
inline constexpr Pin kRadioData{'B', 4};
inline constexpr Pin kRadioSelect{'B', 6};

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
    bool externalPower() const override { return true; }
    bool benchSupply() const override { return true; }

    // The parts on the board, one a line with their wiring, in the order they go live at each boot (they let
    // go in the reverse order).
    vdev::PullUp& radioSelectPullUp = part<vdev::PullUp>(kRadioSelect);
    vdev::PacketTransceiver& radio = part<vdev::PacketTransceiver>(kRadioClock, kRadioData, kRadioSelect);
    // The file the option names (empty: none).
    std::string radioLogFile;

  private:
    void addScenarioWords();
    OutputFile radioLog_;
};

}  // namespace vboard::rfprobe
