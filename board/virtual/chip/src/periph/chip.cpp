// The STM32F412RE's peripherals as one set: the register blocks the device header declares, and their models,
// built together in a fixed order (clocks first, then the pins, then what drives the pins) so that every boot
// resets them in that order.
#include "adc_model.h"
#include "gpio_port.h"
#include "rcc_model.h"
#include "spi_model.h"
#include "system_models.h"
#include "timer_model.h"
#include "usart_model.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace vmcu {

namespace {

Pin P(char port, std::uint8_t n) {
    return Pin{port, n};
}

struct Chip {
    RccModel* rcc = nullptr;
    GpioPort* ports[4] = {};
    UsartModel* usarts[7] = {};
    SpiModel* spis[4] = {};
    IwdgModel* iwdg = nullptr;
};

Chip& chip() {
    static Chip* c = new Chip();
    return *c;
}
bool g_building = false;
bool g_built = false;

// Alternate-function numbers and pins from the data sheet's alternate-function table (LQFP64).
void build() {
    Chip& c = chip();
    c.rcc = new RccModel();
    c.ports[0] = new GpioPort('A', (*GPIOA), 0, {0xA8000000u, 0x0C000000u, 0x64000000u});  // SWD/JTAG pins
    c.ports[1] = new GpioPort('B', (*GPIOB), 1, {0x00000280u, 0x000000C0u, 0x00000100u});
    c.ports[2] = new GpioPort('C', (*GPIOC), 2, {});
    c.ports[3] = new GpioPort('D', (*GPIOD), 3, {});
    std::copy(std::begin(c.ports), std::end(c.ports), std::begin(g_gpioPorts));

    new TimerModel({"TIM1",
                    TIM1,
                    {Bus::Apb2, 0},
                    true,
                    false,
                    4,
                    true,
                    TIM1_UP_TIM10_IRQn,
                    TIM1_CC_IRQn,
                    {{1, P('A', 8), 1}, {2, P('A', 9), 1}, {3, P('A', 10), 1}, {4, P('A', 11), 1}}});
    new TimerModel({"TIM2",
                    TIM2,
                    {Bus::Apb1, 0},
                    false,
                    true,
                    4,
                    false,
                    TIM2_IRQn,
                    TIM2_IRQn,
                    {{1, P('A', 0), 1},
                     {1, P('A', 5), 1},
                     {1, P('A', 15), 1},
                     {2, P('A', 1), 1},
                     {2, P('B', 3), 1},
                     {3, P('A', 2), 1},
                     {3, P('B', 10), 1},
                     {4, P('A', 3), 1}}});
    new TimerModel({"TIM3",
                    TIM3,
                    {Bus::Apb1, 1},
                    false,
                    false,
                    4,
                    false,
                    TIM3_IRQn,
                    TIM3_IRQn,
                    {{1, P('A', 6), 2},
                     {1, P('B', 4), 2},
                     {1, P('C', 6), 2},
                     {2, P('A', 7), 2},
                     {2, P('B', 5), 2},
                     {2, P('C', 7), 2},
                     {3, P('B', 0), 2},
                     {3, P('C', 8), 2},
                     {4, P('B', 1), 2},
                     {4, P('C', 9), 2}}});
    new TimerModel({"TIM4",
                    TIM4,
                    {Bus::Apb1, 2},
                    false,
                    false,
                    4,
                    false,
                    TIM4_IRQn,
                    TIM4_IRQn,
                    {{1, P('B', 6), 2}, {2, P('B', 7), 2}, {3, P('B', 8), 2}, {4, P('B', 9), 2}}});
    new TimerModel({"TIM5",
                    TIM5,
                    {Bus::Apb1, 3},
                    false,
                    true,
                    4,
                    false,
                    TIM5_IRQn,
                    TIM5_IRQn,
                    {{1, P('A', 0), 2}, {2, P('A', 1), 2}, {3, P('A', 2), 2}, {4, P('A', 3), 2}}});
    new TimerModel({"TIM9",
                    TIM9,
                    {Bus::Apb2, 16},
                    true,
                    false,
                    2,
                    false,
                    TIM1_BRK_TIM9_IRQn,
                    TIM1_BRK_TIM9_IRQn,
                    {{1, P('A', 2), 3}, {2, P('A', 3), 3}}});
    new TimerModel({"TIM10",
                    TIM10,
                    {Bus::Apb2, 17},
                    true,
                    false,
                    1,
                    false,
                    TIM1_UP_TIM10_IRQn,
                    TIM1_UP_TIM10_IRQn,
                    {{1, P('B', 8), 3}}});
    new TimerModel({"TIM11",
                    TIM11,
                    {Bus::Apb2, 18},
                    true,
                    false,
                    1,
                    false,
                    TIM1_TRG_COM_TIM11_IRQn,
                    TIM1_TRG_COM_TIM11_IRQn,
                    {{1, P('B', 9), 3}}});

    c.usarts[1] = new UsartModel({"USART1",
                                  USART1,
                                  {Bus::Apb2, 4},
                                  true,
                                  USART1_IRQn,
                                  {{P('A', 9), 7}, {P('B', 6), 7}},
                                  {{P('A', 10), 7}, {P('B', 7), 7}}});
    c.usarts[2] = new UsartModel(
        {"USART2", USART2, {Bus::Apb1, 17}, false, USART2_IRQn, {{P('A', 2), 7}}, {{P('A', 3), 7}}});
    c.usarts[6] = new UsartModel({"USART6",
                                  USART6,
                                  {Bus::Apb2, 5},
                                  true,
                                  USART6_IRQn,
                                  {{P('A', 11), 8}, {P('C', 6), 8}},
                                  {{P('A', 12), 8}, {P('C', 7), 8}}});

    c.spis[1] = new SpiModel({"SPI1",
                              SPI1,
                              {Bus::Apb2, 12},
                              true,
                              SPI1_IRQn,
                              {{P('A', 5), 5}, {P('B', 3), 5}},
                              {{P('A', 7), 5}, {P('B', 5), 5}}});
    c.spis[2] = new SpiModel({"SPI2",
                              SPI2,
                              {Bus::Apb1, 14},
                              false,
                              SPI2_IRQn,
                              {{P('B', 10), 5}, {P('B', 13), 5}},
                              {{P('B', 15), 5}, {P('C', 3), 5}}});
    c.spis[3] = new SpiModel({"SPI3",
                              SPI3,
                              {Bus::Apb1, 15},
                              false,
                              SPI3_IRQn,
                              {{P('B', 3), 6}, {P('C', 10), 6}},
                              {{P('B', 5), 6}, {P('C', 12), 6}}});

    new AdcCommonModel();
    new AdcModel();
    c.iwdg = new IwdgModel();
    new UidModel();
    new FlashModel();
    new PwrModel();
}

void ensureChip() {
    if (g_built || g_building) return;
    g_building = true;
    build();
    g_built = true;
    g_building = false;
}

// The register blocks are bound before main() runs.
[[maybe_unused]] const bool g_ready = (ensureChip(), true);

}  // namespace

RccModel& rccModel() {
    ensureChip();
    return *chip().rcc;
}

GpioPort* g_gpioPorts[4] = {};

GpioPort* buildAndFindGpioPort(char letter) {
    ensureChip();
    if (letter < 'A' || letter > 'D') return nullptr;
    return chip().ports[letter - 'A'];
}

SerialLine& usart(unsigned n) {
    ensureChip();
    UsartModel* u = n < std::size(chip().usarts) ? chip().usarts[n] : nullptr;
    if (!u) {
        std::fprintf(stderr, "virtual MCU: there is no USART%u\n", n);
        std::abort();
    }
    return *u;
}

SpiBus& spiBus(unsigned n) {
    ensureChip();
    SpiModel* s = n < std::size(chip().spis) ? chip().spis[n] : nullptr;
    if (!s) {
        std::fprintf(stderr, "virtual MCU: there is no SPI%u\n", n);
        std::abort();
    }
    return s->bus();
}

WatchdogState& watchdog() {
    ensureChip();
    return *chip().iwdg;
}

}  // namespace vmcu
