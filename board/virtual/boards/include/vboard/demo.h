// The demonstration board: the MCU alone on a bench supply, its console on USART1.
#pragma once
#include "vboard/board.h"

namespace vboard::demo {

// No parts besides the MCU.
class Board final : public vboard::Board {
  public:
    // No power latch: the bench supply powers the MCU all the time.
    bool externalPower() const override { return true; }
    bool benchSupply() const override { return true; }
};

}  // namespace vboard::demo
