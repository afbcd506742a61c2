// The 8080 bus shortcut (vmcu/periph/bus8080.h): whole runs of words to the device on the bus, in the virtual
// time and with the pins the pin-by-pin routine would give.
#include "vmcu/periph/bus8080.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "gpio_port.h"
#include "vmcu/cpu.h"

namespace vmcu {

namespace {

// The pin-by-pin routine, access by access: select low (1), the high byte's eight data pins (2 to 9), strobe
// low (10), strobe high (11: the high byte latches), eight data pins (12 to 19), strobe low (20), strobe
// high (21: the low byte latches), select high (22). Each access costs the clock's access cost, as every
// single-pin write does.
constexpr Ticks kAccessesPerWord = 22;
constexpr Ticks kAccessesToHighByteEdge = 11;
constexpr Ticks kAccessesBetweenByteEdges = 10;

struct AttachedBus {
    Bus8080Lines lines;
    Bus8080Device* device;
};

// Never destroyed: a board held in a static may detach its devices while the process ends.
std::vector<AttachedBus>& attachedBuses() {
    static auto* buses = new std::vector<AttachedBus>();
    return *buses;
}

bool g_shortcut = true;
std::uint64_t g_shortcutWords = 0;

bool sameLines(const Bus8080Lines& a, const Bus8080Lines& b) {
    return a.data == b.data && a.strobe == b.strobe && a.select == b.select;
}

// The pin a firmware's single-bit reference writes, when it is a bit of a GPIO port's output register.
std::optional<Pin> outputPinOf(const BitRef& bit) {
    for (char letter = 'A'; letter <= 'D'; ++letter) {
        const GpioPort* port = gpioPort(letter);
        if (port && port->isOutputRegister(bit.reg()) && bit.bit() < 16)
            return Pin{letter, static_cast<std::uint8_t>(bit.bit())};
    }
    return std::nullopt;
}

std::optional<Bus8080Lines> linesOf(const Bus8080Pins& pins) {
    Bus8080Lines lines;
    for (unsigned i = 0; i < 8; ++i) {
        const std::optional<Pin> pin = outputPinOf(pins.data[i]);
        if (!pin) return std::nullopt;
        lines.data[i] = *pin;
    }
    const std::optional<Pin> strobe = outputPinOf(pins.strobe);
    const std::optional<Pin> select = outputPinOf(pins.select);
    if (!strobe || !select) return std::nullopt;
    lines.strobe = *strobe;
    lines.select = *select;
    return lines;
}

Bus8080Device* deviceOn(const Bus8080Lines& lines) {
    for (const AttachedBus& bus : attachedBuses())
        if (sameLines(bus.lines, lines)) return bus.device;
    return nullptr;
}

// True when nobody but `device` could see the bus lines change: all are push-pull outputs that no device
// drives, the data lines are watched by no one and the strobe and select by the device at most.
bool quiet(const Bus8080Lines& lines, const Bus8080Device& device) {
    auto quietLine = [](Pin pin, const PinWatcher* allowed) {
        const GpioPort* port = gpioPort(pin.port);
        return port && port->quietOutput(pin.number, allowed);
    };
    for (Pin pin : lines.data)
        if (!quietLine(pin, nullptr)) return false;
    return quietLine(lines.strobe, &device) && quietLine(lines.select, &device);
}

// The lines as the routine leaves them after its last word: the low byte on the data lines, strobe and
// select high.
void settle(const Bus8080Lines& lines, std::uint8_t lastByte) {
    for (unsigned i = 0; i < 8; ++i)
        gpioPort(lines.data[i].port)->setQuietOutput(lines.data[i].number, (lastByte >> i) & 1u);
    gpioPort(lines.strobe.port)->setQuietOutput(lines.strobe.number, true);
    gpioPort(lines.select.port)->setQuietOutput(lines.select.number, true);
}

}  // namespace

void attachBus8080(const Bus8080Lines& lines, Bus8080Device& device) {
    detachBus8080(device);
    attachedBuses().push_back({lines, &device});
}

void detachBus8080(Bus8080Device& device) {
    auto& buses = attachedBuses();
    buses.erase(
        std::remove_if(buses.begin(), buses.end(), [&](const AttachedBus& b) { return b.device == &device; }),
        buses.end());
}

void setBus8080Shortcut(bool on) {
    g_shortcut = on;
}

bool bus8080Shortcut() {
    return g_shortcut;
}

std::uint64_t bus8080ShortcutWords() {
    return g_shortcutWords;
}

void bus8080WriteWords(const Bus8080Pins& pins, const std::uint16_t* words, std::size_t count,
                       std::size_t stride, void (*write16)(std::uint16_t), std::uint32_t cyclesPerWord) {
    // A word takes the chip `cyclesPerWord` cycles, its 22 pin writes among them; the rest (the bits taken
    // apart, the call) comes after the last write.
    auto extraAfterWord = [cyclesPerWord] {
        const Ticks word = std::uint64_t{cyclesPerWord} * g_clock.nopCost;
        const Ticks accesses = kAccessesPerWord * g_clock.accessCost;
        return word > accesses ? word - accesses : 0;
    };
    const std::optional<Bus8080Lines> lines = g_shortcut ? linesOf(pins) : std::nullopt;
    std::size_t done = 0;
    while (done < count) {
        // Looked up afresh after every word that went pin by pin: an interrupt taken within it may have
        // detached the device or put a watch on a line.
        Bus8080Device* device = lines && g_shortcut ? deviceOn(*lines) : nullptr;
        const Ticks cost = g_clock.accessCost;
        const Ticks period = kAccessesPerWord * cost + extraAfterWord();
        const Ticks now = g_clock.now;
        const Ticks deadline = g_clock.deadline;
        // The words whose every access ends before the deadline: pin by pin, nothing would run between them.
        const std::size_t fit =
            deadline > now
                ? static_cast<std::size_t>(std::min<Ticks>(count - done, (deadline - now - 1) / period))
                : 0;
        if (fit == 0 || !device || !quiet(*lines, *device)) {
            write16(words[done * stride]);
            step(extraAfterWord());
            ++done;
            continue;
        }
        const Bus8080Run run{words + done * stride,
                             fit,
                             stride,
                             now + kAccessesToHighByteEdge * cost,
                             kAccessesBetweenByteEdges * cost,
                             period};
        const std::size_t taken = std::min(device->latchWords(run), fit);
        if (taken == 0) {
            write16(words[done * stride]);
            step(extraAfterWord());
            ++done;
            continue;
        }
        g_clock.now = now + taken * period;
        g_shortcutWords += taken;
        done += taken;
        settle(*lines, static_cast<std::uint8_t>(words[(done - 1) * stride] & 0xFFu));
    }
}

}  // namespace vmcu
