// Test support: detaches register blocks from any peripheral model, so that a register simply stores what
// is written and a test can set and read register contents directly.
#pragma once
#include "stm32f4xx.h"

namespace spltest {

template <typename Block>
void detach(Block& block) {
    vmcu::bindRegisters(block, nullptr);
    vmcu::clearRegisters(block);
}

}  // namespace spltest
