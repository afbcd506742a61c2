// Core instructions of the virtual MCU (NOP, WFI, PRIMASK, BASEPRI) as the peripheral headers call them.
#pragma once
#include <cstdint>

#include "vmcu/cpu.h"

namespace vmcu {
inline void nop() {
    step(g_clock.nopCost);
}
void setPrimask(std::uint32_t on);
std::uint32_t primask();
void setBasepri(std::uint32_t value);
std::uint32_t basepri();
std::uint32_t activeException();
}  // namespace vmcu
