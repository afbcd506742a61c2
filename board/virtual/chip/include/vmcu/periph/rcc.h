// The clock tree of the virtual MCU as the RCC model computes it from its registers.
#pragma once
#include <cstdint>

namespace vmcu {

struct BusClocks {
    std::uint32_t sysclk = 16'000'000;
    std::uint32_t hclk = 16'000'000;
    std::uint32_t pclk1 = 16'000'000;
    std::uint32_t pclk2 = 16'000'000;
    std::uint32_t apb1Timers = 16'000'000;  // TIM2..5: PCLK1, twice PCLK1 when APB1 is prescaled
    std::uint32_t apb2Timers = 16'000'000;  // TIM1, TIM9..11: PCLK2, twice PCLK2 when APB2 is prescaled
};

const BusClocks& busClocks();

}  // namespace vmcu
