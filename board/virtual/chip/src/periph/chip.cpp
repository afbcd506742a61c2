// The STM32F412RE's peripherals as one set: a model for each instance the chip description lists, built
// together in a fixed order (clocks first, then the pins, then what drives the pins) so that every boot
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

// Every instance of the chip description gets its model.
void build() {
    Chip& c = chip();
    c.rcc = new RccModel();
    for (const auto& port : stm32f412::kGpioPorts) c.ports[port.letter - 'A'] = new GpioPort(port);
    std::copy(std::begin(c.ports), std::end(c.ports), std::begin(g_gpioPorts));
    for (const auto& timer : stm32f412::kTimers) new TimerModel(timer);
    for (const auto& usart : stm32f412::kUsarts) c.usarts[usart.number] = new UsartModel(usart);
    for (const auto& spi : stm32f412::kSpis) c.spis[spi.number] = new SpiModel(spi);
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
