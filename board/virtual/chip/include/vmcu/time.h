// Virtual time of the board: one tick is one CPU cycle at the nominal 100 MHz core clock.
#pragma once
#include <cstdint>

namespace vmcu {

using Ticks = std::uint64_t;

inline constexpr Ticks kTicksPerSecond = 100'000'000;
inline constexpr Ticks kTicksPerMs = kTicksPerSecond / 1000;
inline constexpr Ticks kTicksPerUs = kTicksPerSecond / 1'000'000;
inline constexpr Ticks kNever = ~Ticks{0};

constexpr Ticks seconds(double s) {
    return static_cast<Ticks>(s * static_cast<double>(kTicksPerSecond) + 0.5);
}
constexpr double toSeconds(Ticks t) {
    return static_cast<double>(t) / static_cast<double>(kTicksPerSecond);
}

}  // namespace vmcu
