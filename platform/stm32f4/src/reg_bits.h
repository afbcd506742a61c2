// Register helpers shared by the library modules (not part of the public interface).
#pragma once
#include "stm32f4xx.h"

namespace spl {

// Sets `mask` in `reg` for ENABLE, clears it for DISABLE.
inline void setBits(reg32_t& reg, uint32_t mask, FunctionalState on) {
    if (on != DISABLE)
        reg |= mask;
    else
        reg &= ~mask;
}

// Replaces the bits under `mask` with `value` in one read-modify-write.
inline void replaceField(reg32_t& reg, uint32_t mask, uint32_t value) {
    reg = (reg & ~mask) | (value & mask);
}

// `value` placed at bit `pos`, cut to `mask`.
constexpr uint32_t field(uint32_t value, unsigned pos, uint32_t mask) {
    return (value << pos) & mask;
}

inline FlagStatus flag(uint32_t reg, uint32_t mask) {
    return (reg & mask) != 0 ? SET : RESET;
}

}  // namespace spl
