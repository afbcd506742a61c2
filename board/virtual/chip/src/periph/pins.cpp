// The board's view of the pins: names, levels, device drives and watches, over the GPIO port models. Kept
// apart from the ports so that the ports' hot path sees no implementation of PinWatcher to guess at.
#include <cctype>

#include "gpio_port.h"
#include "vmcu/mcu.h"

namespace vmcu {

// ---- Pin ------------------------------------------------------------------------------------------------

std::optional<Pin> Pin::parse(std::string_view name) {
    // Accepts names such as "PA5" or "pb12" in either case: for "pb12" the digits give 1 * 10 + 2
    // = 12. Two digits at most keep the sum below 100, so it cannot overflow.
    if (name.size() < 3 || name.size() > 4) return std::nullopt;
    if (std::toupper(static_cast<unsigned char>(name[0])) != 'P') return std::nullopt;
    char port = static_cast<char>(std::toupper(static_cast<unsigned char>(name[1])));
    if (port < 'A' || port > 'D') return std::nullopt;
    unsigned number = 0;
    for (char c : name.substr(2)) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    // A leading zero is refused, so "PA05" fails and each pin has a single number spelling; "PA16"
    // fails on range.
    if (number > 15 || (name.size() == 4 && name[2] == '0')) return std::nullopt;
    return Pin{port, static_cast<std::uint8_t>(number)};
}

std::string Pin::name() const {
    return std::string("P") + port + std::to_string(number);
}

// ---- PinBoard -------------------------------------------------------------------------------------------

namespace {
// The port of a pin; a pin this MCU lacks is a mistake of the board's wiring, logged and otherwise ignored.
GpioPort* portOf(Pin pin) {
    GpioPort* port = pin.number < 16 ? gpioPort(pin.port) : nullptr;
    if (!port) boardLog("pins: no pin " + pin.name() + " on this MCU");
    return port;
}
}  // namespace

// Lets a plain function stand in as a PinWatcher. The port holds its address, so it lives on the
// heap and stays put when the handle moves.
struct PinWatch::Adapter final : PinWatcher {
    Pin pin;
    std::function<void(bool, Ticks)> onChange;
    void pinChanged(Pin, bool level, Ticks when) override { onChange(level, when); }
};

PinWatch::PinWatch(PinWatch&&) noexcept = default;
PinWatch& PinWatch::operator=(PinWatch&& other) noexcept {
    if (this != &other) {
        // The watch held so far must be taken off its port before its adapter is replaced, or the
        // port would keep a dangling pointer.
        release();
        adapter_ = std::move(other.adapter_);
    }
    return *this;
}
PinWatch::~PinWatch() {
    release();
}
// Unregisters first and frees the adapter second. An empty or moved-from handle has no adapter and
// returns at once, so repeated calls do no harm.
void PinWatch::release() {
    if (!adapter_) return;
    if (GpioPort* port = portOf(adapter_->pin)) port->unwatch(adapter_->pin.number, *adapter_);
    adapter_.reset();
}

bool PinBoard::level(Pin pin) const {
    GpioPort* port = portOf(pin);
    return port && port->level(pin.number);
}
bool PinBoard::floating(Pin pin) const {
    GpioPort* port = portOf(pin);
    // A pin this MCU lacks reads as a floating, undriven input at level 0 throughout these
    // queries.
    return !port || port->floating(pin.number);
}
bool PinBoard::mcuDrives(Pin pin) const {
    GpioPort* port = portOf(pin);
    return port && port->mcuDrives(pin.number);
}
std::uint16_t PinBoard::portLevels(char port) const {
    // Goes to gpioPort() directly, so an unknown port letter gives 0 without a log line.
    const GpioPort* p = gpioPort(port);
    return p ? p->levels() : 0;
}
PinMode PinBoard::mode(Pin pin) const {
    GpioPort* port = portOf(pin);
    return port ? port->mode(pin.number) : PinMode::Input;
}
void PinBoard::drive(Pin pin, DeviceDrive drive, const void* owner) {
    if (GpioPort* port = portOf(pin)) port->deviceDrive(pin.number, drive, owner);
}
void PinBoard::watch(Pin pin, PinWatcher& watcher) {
    if (GpioPort* port = portOf(pin)) port->watch(pin.number, watcher);
}
void PinBoard::unwatch(Pin pin, PinWatcher& watcher) {
    if (GpioPort* port = portOf(pin)) port->unwatch(pin.number, watcher);
}

// The watch lasts as long as the returned handle, so a caller that discards it stops watching at
// once. The adapter is filled in before it is registered. For a pin this MCU lacks, the handle
// still comes back but onChange is never called.
PinWatch PinBoard::watch(Pin pin, std::function<void(bool, Ticks)> onChange) {
    PinWatch handle;
    handle.adapter_ = std::make_unique<PinWatch::Adapter>();
    handle.adapter_->pin = pin;
    handle.adapter_->onChange = std::move(onChange);
    watch(pin, *handle.adapter_);
    return handle;
}

PinBoard& pins() {
    static PinBoard board;
    return board;
}

}  // namespace vmcu
