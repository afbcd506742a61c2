// GPIO ports and pin resolution.
#include <algorithm>

#include "gpio_port.h"
#include "vmcu/mcu.h"

namespace vmcu {

namespace {
// The register callbacks get a register as its word index in the block, so these constants serve
// as their case labels. AFR[0] holds the function numbers of pins 0 to 7, AFR[1] those of pins 8
// to 15.
constexpr unsigned kModer = VMCU_REG(GPIO_TypeDef, MODER);
constexpr unsigned kOtyper = VMCU_REG(GPIO_TypeDef, OTYPER);
constexpr unsigned kOspeedr = VMCU_REG(GPIO_TypeDef, OSPEEDR);
constexpr unsigned kPupdr = VMCU_REG(GPIO_TypeDef, PUPDR);
constexpr unsigned kIdr = VMCU_REG(GPIO_TypeDef, IDR);
constexpr unsigned kOdr = VMCU_REG(GPIO_TypeDef, ODR);
constexpr unsigned kBsrr = VMCU_REG(GPIO_TypeDef, BSRR);
constexpr unsigned kLckr = VMCU_REG(GPIO_TypeDef, LCKR);
constexpr unsigned kAfrl = VMCU_REG(GPIO_TypeDef, AFR[0]);
constexpr unsigned kAfrh = VMCU_REG(GPIO_TypeDef, AFR[1]);
constexpr std::uint32_t kLckk = 1u << 16;

// Keys for noteOnce(), which turns a key into one bit of a 64-bit word, so values must stay within
// 0 to 63.
enum NoteKey : unsigned { kNoteIdrWrite };
}  // namespace

// ---- AfOutput -------------------------------------------------------------------------------------------

void AfOutput::route(Pin pin, unsigned af) {
    // A pin or function number out of range is dropped silently. That leaves routes_ with only
    // pins whose port exists, which is why set() can use gpioPort() without a null check. The port
    // keeps a raw pointer to this object, and a later route() for the same pin and function
    // replaces it.
    GpioPort* port = gpioPort(pin.port);
    if (!port || pin.number > 15 || af > 15) return;
    routes_.emplace_back(pin, static_cast<std::uint8_t>(af));
    port->setAfSource(pin.number, af, this);
}

// While the signal is undriven before and after the call, a new level is only remembered, since it
// cannot reach a pin.
void AfOutput::set(bool drives, bool level, Ticks when) {
    if (drives == drives_ && (level == level_ || !drives)) {
        level_ = level;
        return;
    }
    // Both fields must be stored before the ports are told, because resolving a line reads them
    // back through mcuDrive().
    drives_ = drives;
    level_ = level;
    for (const auto& [pin, af] : routes_) gpioPort(pin.port)->afChanged(pin.number, this, when);
}

bool AfOutput::routed() const {
    return std::any_of(routes_.begin(), routes_.end(),
                       [](const auto& r) { return pinInAlternate(r.first, r.second); });
}

// The range check on the pin number comes before mode() and alternate(), which shift and index by
// it unchecked.
bool pinInAlternate(Pin pin, unsigned af) {
    GpioPort* port = gpioPort(pin.port);
    return port && pin.number < 16 && port->mode(pin.number) == PinMode::Alternate &&
           port->alternate(pin.number) == af;
}

// ---- GpioPort -------------------------------------------------------------------------------------------

GpioPort::GpioPort(const stm32f412::GpioInstance& instance)
    : PeriphModel(instance.name, instance.gate),
      letter_(instance.letter),
      regs_(*instance.regs),
      instance_(instance) {
    bindRegisters(regs_, this);
    reset();
}

// Watchers, device drives and signal sources survive a reset; only registers, lock and log state
// are cleared. The old levels_ is kept too, so resolveAll() tells watchers just about lines whose
// level really changes. Clearing the contention flags lets a fight that persists be logged again.
void GpioPort::reset() {
    forgetNotes();
    clearRegisters(regs_);
    regs_.MODER.value = instance_.moderReset;
    regs_.OSPEEDR.value = instance_.ospeedrReset;
    regs_.PUPDR.value = instance_.pupdrReset;
    locked_ = false;
    lockedPins_ = 0;
    lockKeyPins_ = 0;
    lockStage_ = 0;
    for (auto& line : lines_) line.contention = false;
    resolveAll();
}

// What the chip itself puts on the line. An open-drain output at 1 counts as None, so a device or
// a pull decides the level; at 0 it drives Low like a push-pull one. An alternate-function pin
// gives None when no signal is registered for its function or the peripheral has let go of it.
GpioPort::Drive GpioPort::mcuDrive(unsigned n) const {
    const bool openDrain = (regs_.OTYPER.value >> n) & 1u;
    bool level;
    switch (mode(n)) {
        case PinMode::Output:
            level = (regs_.ODR.value >> n) & 1u;
            break;
        case PinMode::Alternate: {
            const AfOutput* source = afSources_[n][alternate(n)];
            if (!source || !source->drives()) return Drive::None;
            level = source->level();
            break;
        }
        default:
            return Drive::None;
    }
    if (level) return openDrain ? Drive::None : Drive::High;
    return Drive::Low;
}

// A line floats when neither side drives it and no pull is active. Analog mode ignores the PUPDR
// setting, as resolve() does.
bool GpioPort::floating(unsigned n) const {
    if (mcuDrive(n) != Drive::None || lines_[n].deviceMask) return false;
    return mode(n) == PinMode::Analog || ((regs_.PUPDR.value >> (2 * n)) & 3u) == 0;
}

// Settles a line by rank: strong drives first, then weak device drives, then the port's own pull.
// For example, an open-drain pin released to 1 with a WeakHigh device reads 1, and a second device
// driving Low takes it to 0 without contention, as the weak drive is outranked.
void GpioPort::resolve(unsigned n, Ticks when) {
    Line& line = lines_[n];
    const Drive mcu = mcuDrive(n);
    const std::uint8_t dev = line.deviceMask;
    const bool strongLow = mcu == Drive::Low || (dev & kStrongLow);
    const bool strongHigh = mcu == Drive::High || (dev & kStrongHigh);
    bool level;
    bool contention = false;
    if (strongLow || strongHigh) {
        contention = strongLow && strongHigh;
        level = !strongLow;  // a short between drivers: the low side wins
    } else if (dev & (kWeakLow | kWeakHigh)) {
        contention = (dev & kWeakLow) && (dev & kWeakHigh);
        level = !(dev & kWeakLow);
    } else {
        const unsigned pull = mode(n) == PinMode::Analog ? 0u : (regs_.PUPDR.value >> (2 * n)) & 3u;
        level = pull == 1u;  // pull-up; pull-down and a floating line read 0
    }
    // Logged only when a fight begins; the stored flag keeps later resolves of the same fight
    // quiet.
    if (contention && !line.contention)
        note(Pin{letter_, static_cast<std::uint8_t>(n)}.name() + ": drivers fight over the line (reads 0)");
    line.contention = contention;
    const std::uint32_t m = 1u << n;
    // Watchers hear of changes only, and levels_ is updated before they are called so that a
    // watcher reading the pin sees the new level.
    if (((levels_ & m) != 0) == level) return;
    levels_ ^= m;
    notify(n, level, when);
}

// Weak device drives do not disqualify a line, since a push-pull output outranks them. A set bit
// promises that the level equals the ODR bit, which lets the write paths flip levels_ without
// resolve(). Mode, output type and device drives all feed this, so a change to one of them must
// come through here.
void GpioPort::updateFast(unsigned n) {
    const std::uint32_t m = 1u << n;
    const bool fast = mode(n) == PinMode::Output && !((regs_.OTYPER.value >> n) & 1u) &&
                      !(lines_[n].deviceMask & (kStrongLow | kStrongHigh));
    fastMask_ = fast ? (fastMask_ | m) : (fastMask_ & ~m);
}

// The analog mask is completed for all 16 pins before a line is resolved, because resolving may
// call a watcher that reads IDR.
void GpioPort::resolveAll() {
    analogMask_ = 0;
    for (unsigned n = 0; n < 16; ++n)
        if (mode(n) == PinMode::Analog) analogMask_ |= 1u << n;
    for (unsigned n = 0; n < 16; ++n) {
        updateFast(n);
        resolve(n, now());
    }
}

// Expects ODR to hold the new value already and `changed` to hold exactly the bits that flipped;
// otherwise the XOR below would invert a line wrongly. Pins go lowest first: 0b1010 handles pin 1,
// then pin 3, and a watcher of pin 1 still sees the old level of pin 3.
void GpioPort::outputsChanged(std::uint32_t changed) {
    while (changed) {
        const unsigned n = static_cast<unsigned>(__builtin_ctz(changed));
        changed &= changed - 1;
        const std::uint32_t m = 1u << n;
        if (fastMask_ & m) {
            levels_ ^= m;
            notify(n, (levels_ & m) != 0, now());
        } else {
            resolve(n, now());
        }
    }
}

std::uint32_t GpioPort::onRead(unsigned index, Reg32& reg) {
    switch (index) {
        case kIdr:
            return levels_ & ~analogMask_;  // the input buffer of an analog pin is off and reads 0
        case kBsrr:
            return 0;  // write-only
        case kLckr:
            // The register stores only the pin bits; the lock bit is made up from locked_ on each
            // read.
            return (locked_ ? kLckk : 0) | (reg.value & 0xFFFFu);
        default:
            return reg.value;
    }
}

void GpioPort::onBitWrite(unsigned index, Reg32& reg, unsigned bit, bool set) {
    // Bit-band writes to ODR and BSRR: the bit-banged buses' hot path.
    if (index == kOdr && bit < 16) {
        const std::uint32_t m = 1u << bit;
        const std::uint32_t old = reg.value;
        const std::uint32_t v = set ? (old | m) : (old & ~m);
        if (v == old) return;
        reg.value = v;
        if (fastMask_ & m) {
            levels_ ^= m;
            notify(bit, set, now());
        } else {
            resolve(bit, now());
        }
        return;
    }
    // Bits 0 to 15 set an output and bits 16 to 31 reset one: bit 5 sets pin 5, while bit 20 gives
    // pin 20 & 15 = 4 and clears it. Writing 0 to a bit does nothing.
    if (index == kBsrr) {
        // The alias reads BSRR as 0 and writes back the one bit: a set or a reset of one output.
        if (set) onBitWrite(kOdr, regs_.ODR, bit & 15u, bit < 16);
        return;
    }
    Peripheral::onBitWrite(index, reg, bit, set);
}

// Must mirror what onWrite() would do. LCKR falls to the default false because even an identical
// write can advance the lock sequence. A write aimed at locked fields may also give false though
// nothing changes; writeConfig() catches that case.
bool GpioPort::writeRepeats(unsigned index, const Reg32& reg, std::uint32_t value) const {
    // Writes that leave the outputs and the configuration as they are.
    switch (index) {
        case kOdr:
        case kOtyper:
            return (value & 0xFFFFu) == reg.value;
        case kBsrr: {
            const std::uint32_t setBits = value & 0xFFFFu;
            const std::uint32_t resetBits = (value >> 16) & ~setBits;
            return ((regs_.ODR.value | setBits) & ~resetBits) == regs_.ODR.value;
        }
        case kModer:
        case kOspeedr:
        case kPupdr:
        case kAfrl:
        case kAfrh:
            return value == reg.value;
        default:
            return false;
    }
}

void GpioPort::onWrite(unsigned index, Reg32& reg, std::uint32_t value) {
    checkClock();
    switch (index) {
        case kOdr: {
            const std::uint32_t v = value & 0xFFFFu;
            const std::uint32_t changed = v ^ reg.value;
            reg.value = v;
            outputsChanged(changed);
            return;
        }
        case kBsrr: {
            // With ODR at 0x0005, writing 0x00040002 sets pin 1 and resets pin 2: the new value is
            // 0x0003 and `changed` is 0x0006.
            const std::uint32_t setBits = value & 0xFFFFu;
            const std::uint32_t resetBits = (value >> 16) & ~setBits;  // set wins when both are written
            const std::uint32_t v = (regs_.ODR.value | setBits) & ~resetBits;
            const std::uint32_t changed = v ^ regs_.ODR.value;
            regs_.ODR.value = v;
            outputsChanged(changed);
            return;
        }
        case kIdr:
            noteOnce(kNoteIdrWrite, "write to the read-only IDR ignored");
            return;
        case kLckr:
            writeLock(value);
            return;
        case kModer:
        case kOspeedr:
        case kPupdr:
            writeConfig(reg, value, lockedFieldMask(2, 0));
            return;
        case kOtyper:
            writeConfig(reg, value & 0xFFFFu, lockedFieldMask(1, 0));
            return;
        case kAfrl:
            writeConfig(reg, value, lockedFieldMask(4, 0));
            return;
        case kAfrh:
            writeConfig(reg, value, lockedFieldMask(4, 8));
            return;
        default:
            reg.value = value;
    }
}

// Widens the locked pins to a mask over a register's fields. With pins 0 and 2 locked, MODER (2
// bits, from pin 0) gives 0x33; with pin 9 locked, AFRH (4 bits, from pin 8) gives 0xF0. The bound
// of 32 stops AFRL after pin 7, as a larger shift would be undefined.
std::uint32_t GpioPort::lockedFieldMask(unsigned bitsPerPin, unsigned firstPin) const {
    std::uint32_t mask = 0;
    const std::uint32_t field = (1u << bitsPerPin) - 1u;
    for (unsigned n = firstPin; n < 16 && (n - firstPin) * bitsPerPin < 32; ++n)
        if ((lockedPins_ >> n) & 1u) mask |= field << ((n - firstPin) * bitsPerPin);
    return mask;
}

// Locked fields keep their old bits and the rest take the new ones. The whole port is resolved
// again because one write can reconfigure several pins.
void GpioPort::writeConfig(Reg32& reg, std::uint32_t value, std::uint32_t lockedBits) {
    const std::uint32_t v = (reg.value & lockedBits) | (value & ~lockedBits);
    if (v == reg.value) return;
    reg.value = v;
    resolveAll();
}

// Writing 0x10003, 0x00003, 0x10003 moves the stage from 0 to 1 to 2 and then locks pins 0 and 1.
// Until that last step lockedPins_ stays 0, so configuration writes pass unhindered.
void GpioPort::writeLock(std::uint32_t value) {
    if (locked_) return;  // frozen until the next reset
    const std::uint32_t pinsField = value & 0xFFFFu;
    const bool key = value & kLckk;
    // Key sequence: LCKK=1, LCKK=0, LCKK=1, each with the same pin bits.
    if (key && lockStage_ == 2 && pinsField == lockKeyPins_) {
        locked_ = true;
        lockedPins_ = pinsField;
        lockStage_ = 0;
    } else if (!key && lockStage_ == 1 && pinsField == lockKeyPins_) {
        lockStage_ = 2;
    } else {
        // A write out of sequence starts over: with the key bit set it counts as a new first step
        // with its own pins, without it the stage returns to 0.
        lockStage_ = key ? 1 : 0;
        lockKeyPins_ = pinsField;
    }
    regs_.LCKR.value = pinsField;
}

// A signal the pin has not selected is ignored here. Its AfOutput remembers the state, and
// resolveAll() picks it up once MODER or AFR selects it.
void GpioPort::afChanged(unsigned n, const AfOutput* source, Ticks when) {
    if (mode(n) == PinMode::Alternate && afSources_[n][alternate(n)] == source) resolve(n, when);
}

// Each owner has at most one drive per line; a new one replaces the old, and None removes it.
void GpioPort::deviceDrive(unsigned n, DeviceDrive drive, const void* owner) {
    Line& line = lines_[n];
    auto it = std::find_if(line.devices.begin(), line.devices.end(),
                           [&](const auto& d) { return d.first == owner; });
    if (drive == DeviceDrive::None) {
        if (it == line.devices.end()) return;
        line.devices.erase(it);
    } else if (it == line.devices.end()) {
        line.devices.emplace_back(owner, drive);
    } else {
        if (it->second == drive) return;
        it->second = drive;
    }
    // Rebuilt from the full list because owners can share a bit: when one of two devices pulling
    // low lets go, the line must stay low. The mask has to be stored before updateFast() and
    // resolve(), which both read it.
    std::uint8_t mask = 0;
    for (const auto& d : line.devices) {
        switch (d.second) {
            case DeviceDrive::Low:
                mask |= kStrongLow;
                break;
            case DeviceDrive::High:
                mask |= kStrongHigh;
                break;
            case DeviceDrive::WeakLow:
                mask |= kWeakLow;
                break;
            case DeviceDrive::WeakHigh:
                mask |= kWeakHigh;
                break;
            case DeviceDrive::None:
                break;
        }
    }
    line.deviceMask = mask;
    updateFast(n);
    resolve(n, now());
}

void GpioPort::notifyAll(unsigned n, bool level, Ticks when) {
    // By index: a watcher may add or remove watchers while it is told.
    const auto& ws = lines_[n].watchers;
    const Pin pin{letter_, static_cast<std::uint8_t>(n)};
    // The size is read again on each pass, so a watcher added to this line meanwhile is told of
    // the change too.
    for (std::size_t i = 0; i < ws.size(); ++i) ws[i]->pinChanged(pin, level, when);
}

// Adding the same watcher twice keeps one entry. The line stores a plain pointer, so a watcher
// must be removed before it is destroyed.
void GpioPort::watch(unsigned n, PinWatcher& w) {
    Line& line = lines_[n];
    if (std::find(line.watchers.begin(), line.watchers.end(), &w) == line.watchers.end())
        line.watchers.push_back(&w);
    line.sole = line.watchers.size() == 1 ? line.watchers.front() : nullptr;
}

void GpioPort::unwatch(unsigned n, PinWatcher& w) {
    Line& line = lines_[n];
    line.watchers.erase(std::remove(line.watchers.begin(), line.watchers.end(), &w), line.watchers.end());
    // Dropping from two watchers to one brings back the direct call in notify(); a stale `sole`
    // would call a watcher already removed.
    line.sole = line.watchers.size() == 1 ? line.watchers.front() : nullptr;
}

}  // namespace vmcu
