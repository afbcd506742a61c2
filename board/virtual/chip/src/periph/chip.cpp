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
#include <memory>
#include <utility>
#include <vector>

namespace vmcu {

namespace {

struct Chip {
    // Every model, owned here for the life of the process; the members below only find some of them.
    std::vector<std::unique_ptr<Model>> models;
    RccModel* rcc = nullptr;
    GpioPort* ports[4] = {};
    UsartModel* usarts[7] = {};
    SpiModel* spis[4] = {};
    IwdgModel* iwdg = nullptr;

    template <class M, class... Args>
    M* add(Args&&... args) {
        auto model = std::make_unique<M>(std::forward<Args>(args)...);
        M* found = model.get();
        models.push_back(std::move(model));
        return found;
    }
};

// Never destroyed: interrupts and events may reach a model until the very end of the process.
Chip& chip() {
    static Chip* c = new Chip();
    return *c;
}
bool g_building = false;
bool g_built = false;

// Every instance of the chip description gets its model.
void build() {
    Chip& c = chip();
    c.rcc = c.add<RccModel>();
    for (const auto& port : stm32f412::kGpioPorts) c.ports[port.letter - 'A'] = c.add<GpioPort>(port);
    std::copy(std::begin(c.ports), std::end(c.ports), std::begin(g_gpioPorts));
    for (const auto& timer : stm32f412::kTimers) c.add<TimerModel>(timer);
    for (const auto& usart : stm32f412::kUsarts) c.usarts[usart.number] = c.add<UsartModel>(usart);
    for (const auto& spi : stm32f412::kSpis) c.spis[spi.number] = c.add<SpiModel>(spi);
    c.add<AdcCommonModel>();
    c.add<AdcModel>();
    c.iwdg = c.add<IwdgModel>();
    c.add<UidModel>();
    c.add<FlashModel>();
    c.add<PwrModel>();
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
