/* The peripheral instances of the STM32F412RE with their fixed properties: the register block, the RCC enable
 * bit that clocks the instance and the bus clock it runs from, its interrupts, and the pins each of its
 * signals can take with the alternate function that connects it (RM0402; the data sheet's alternate-function
 * table, LQFP64). The virtual MCU builds its peripheral models from these lists. */
#pragma once
#include <cstddef>
#include <cstdint>

#include "stm32f412.h"

namespace stm32f412 {

enum class Bus : std::uint8_t { None, Ahb1, Apb1, Apb2 };

// The enable bit of an instance in RCC_xxxENR; the reset bit in RCC_xxxRSTR has the same position.
struct ClockGate {
    Bus bus = Bus::None;
    std::uint8_t bit = 0;
};

// A pin a signal can take, with the alternate function that connects it.
struct AfPin {
    char port = 0;  // 0: no pin (the end of a list)
    std::uint8_t number = 0;
    std::uint8_t af = 0;
    constexpr bool present() const { return port != 0; }
};

// A timer channel's output pin.
struct TimerPin {
    std::uint8_t channel = 0;  // 1..4
    AfPin pin;
    constexpr bool present() const { return pin.present(); }
};

// A short list of at most N entries; the rest are empty.
template <typename T, std::size_t N>
struct List {
    T items[N] = {};
    constexpr const T* begin() const { return items; }
    constexpr const T* end() const {
        std::size_t n = 0;
        while (n < N && items[n].present()) ++n;
        return items + n;
    }
    constexpr bool empty() const { return begin() == end(); }
};

struct GpioInstance {
    const char* name;
    char letter;
    GPIO_TypeDef* regs;
    ClockGate gate;
    // Reset values that are not zero: the debug port's pins (PA13..15, PB3, PB4).
    std::uint32_t moderReset, ospeedrReset, pupdrReset;
};

struct TimerInstance {
    const char* name;
    TIM_TypeDef* regs;
    ClockGate gate;
    bool apb2;          // clocked from the APB2 timer clock, else APB1
    bool wide;          // 32-bit counter (TIM2, TIM5)
    unsigned channels;  // capture/compare channels
    bool advanced;      // outputs also need BDTR.MOE (TIM1)
    IRQn_Type updateIrq;
    IRQn_Type compareIrq;
    List<TimerPin, 10> pins;
};

struct UsartInstance {
    unsigned number;  // USARTn
    const char* name;
    USART_TypeDef* regs;
    ClockGate gate;
    bool apb2;
    IRQn_Type irq;
    List<AfPin, 2> tx, rx;
};

struct SpiInstance {
    unsigned number;  // SPIn
    const char* name;
    SPI_TypeDef* regs;
    ClockGate gate;
    bool apb2;
    IRQn_Type irq;
    List<AfPin, 2> sck, mosi;
};

// Instances without pins of their own.
struct PlainInstance {
    const char* name;
    ClockGate gate;
};

inline const GpioInstance kGpioPorts[] = {
    {"GPIOA", 'A', GPIOA, {Bus::Ahb1, 0}, 0xA8000000u, 0x0C000000u, 0x64000000u},
    {"GPIOB", 'B', GPIOB, {Bus::Ahb1, 1}, 0x00000280u, 0x000000C0u, 0x00000100u},
    {"GPIOC", 'C', GPIOC, {Bus::Ahb1, 2}, 0, 0, 0},
    {"GPIOD", 'D', GPIOD, {Bus::Ahb1, 3}, 0, 0, 0},
};

inline const TimerInstance kTimers[] = {
    {"TIM1", TIM1, {Bus::Apb2, 0}, true, false, 4, true, TIM1_UP_TIM10_IRQn, TIM1_CC_IRQn,
     {{{1, {'A', 8, 1}}, {2, {'A', 9, 1}}, {3, {'A', 10, 1}}, {4, {'A', 11, 1}}}}},
    {"TIM2", TIM2, {Bus::Apb1, 0}, false, true, 4, false, TIM2_IRQn, TIM2_IRQn,
     {{{1, {'A', 0, 1}}, {1, {'A', 5, 1}}, {1, {'A', 15, 1}}, {2, {'A', 1, 1}}, {2, {'B', 3, 1}},
       {3, {'A', 2, 1}}, {3, {'B', 10, 1}}, {4, {'A', 3, 1}}}}},
    {"TIM3", TIM3, {Bus::Apb1, 1}, false, false, 4, false, TIM3_IRQn, TIM3_IRQn,
     {{{1, {'A', 6, 2}}, {1, {'B', 4, 2}}, {1, {'C', 6, 2}}, {2, {'A', 7, 2}}, {2, {'B', 5, 2}},
       {2, {'C', 7, 2}}, {3, {'B', 0, 2}}, {3, {'C', 8, 2}}, {4, {'B', 1, 2}}, {4, {'C', 9, 2}}}}},
    {"TIM4", TIM4, {Bus::Apb1, 2}, false, false, 4, false, TIM4_IRQn, TIM4_IRQn,
     {{{1, {'B', 6, 2}}, {2, {'B', 7, 2}}, {3, {'B', 8, 2}}, {4, {'B', 9, 2}}}}},
    {"TIM5", TIM5, {Bus::Apb1, 3}, false, true, 4, false, TIM5_IRQn, TIM5_IRQn,
     {{{1, {'A', 0, 2}}, {2, {'A', 1, 2}}, {3, {'A', 2, 2}}, {4, {'A', 3, 2}}}}},
    {"TIM9", TIM9, {Bus::Apb2, 16}, true, false, 2, false, TIM1_BRK_TIM9_IRQn, TIM1_BRK_TIM9_IRQn,
     {{{1, {'A', 2, 3}}, {2, {'A', 3, 3}}}}},
    {"TIM10", TIM10, {Bus::Apb2, 17}, true, false, 1, false, TIM1_UP_TIM10_IRQn, TIM1_UP_TIM10_IRQn,
     {{{1, {'B', 8, 3}}}}},
    {"TIM11", TIM11, {Bus::Apb2, 18}, true, false, 1, false, TIM1_TRG_COM_TIM11_IRQn, TIM1_TRG_COM_TIM11_IRQn,
     {{{1, {'B', 9, 3}}}}},
};

inline const UsartInstance kUsarts[] = {
    {1, "USART1", USART1, {Bus::Apb2, 4}, true, USART1_IRQn, {{{'A', 9, 7}, {'B', 6, 7}}},
     {{{'A', 10, 7}, {'B', 7, 7}}}},
    {2, "USART2", USART2, {Bus::Apb1, 17}, false, USART2_IRQn, {{{'A', 2, 7}}}, {{{'A', 3, 7}}}},
    {6, "USART6", USART6, {Bus::Apb2, 5}, true, USART6_IRQn, {{{'A', 11, 8}, {'C', 6, 8}}},
     {{{'A', 12, 8}, {'C', 7, 8}}}},
};

inline const SpiInstance kSpis[] = {
    {1, "SPI1", SPI1, {Bus::Apb2, 12}, true, SPI1_IRQn, {{{'A', 5, 5}, {'B', 3, 5}}},
     {{{'A', 7, 5}, {'B', 5, 5}}}},
    {2, "SPI2", SPI2, {Bus::Apb1, 14}, false, SPI2_IRQn, {{{'B', 10, 5}, {'B', 13, 5}}},
     {{{'B', 15, 5}, {'C', 3, 5}}}},
    {3, "SPI3", SPI3, {Bus::Apb1, 15}, false, SPI3_IRQn, {{{'B', 3, 6}, {'C', 10, 6}}},
     {{{'B', 5, 6}, {'C', 12, 6}}}},
};

// ADC1 and the ADC common registers share ADC1's clock gate.
inline constexpr PlainInstance kAdc1{"ADC1", {Bus::Apb2, 8}};
inline constexpr PlainInstance kAdcCommon{"ADC common", {Bus::Apb2, 8}};

}  // namespace stm32f412
