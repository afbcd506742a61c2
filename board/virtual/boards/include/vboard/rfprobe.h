// The radio demonstration board: the MCU on a bench supply with its console on USART1. The 2.4 GHz
// transceiver joins it as a device wired to its bus pins.
#pragma once
#include "vboard/board.h"

namespace vboard::rfprobe {

class Board final : public vboard::Board {
  public:
    void attach() override {}
    void detach() override {}
    // No power latch: the bench supply powers the MCU all the time.
    bool externalPower() const override { return true; }
};

}  // namespace vboard::rfprobe
