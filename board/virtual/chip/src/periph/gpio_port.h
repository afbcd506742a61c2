// GPIO ports of the virtual MCU and the alternate-function outputs that peripherals drive through them.
#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "periph_model.h"
#include "vmcu/cpu.h"
#include "vmcu/periph/pins.h"

namespace vmcu {

class GpioPort;

// One output signal of a peripheral (a timer channel, a transmit line, a serial clock). It reaches a pin when
// that pin is in alternate-function mode with the function number the data sheet gives for the signal.
class AfOutput {
  public:
    AfOutput() = default;
    AfOutput(const AfOutput&) = delete;
    AfOutput& operator=(const AfOutput&) = delete;

    // Declares a pin the signal can be routed to (the data sheet's alternate-function table).
    void route(Pin pin, unsigned af);
    // The peripheral's drive: whether it drives the signal at all, and the level when it does. `when` is the
    // moment of the change (an event's exact time; never later than now).
    void set(bool drives, bool level, Ticks when);
    void set(bool drives, bool level) { set(drives, level, now()); }
    bool drives() const { return drives_; }
    bool level() const { return level_; }
    // True when some pin carries the signal now.
    bool routed() const;

  private:
    std::vector<std::pair<Pin, std::uint8_t>> routes_;
    bool drives_ = false;
    bool level_ = false;
};

// True when `pin` is in alternate-function mode with function `af` (inputs of a peripheral: RX, MISO).
bool pinInAlternate(Pin pin, unsigned af);

class GpioPort final : public PeriphModel {
  public:
    explicit GpioPort(const stm32f412::GpioInstance& instance);
    void reset() override;
    std::uint32_t onRead(unsigned index, Reg32& reg) override;
    void onWrite(unsigned index, Reg32& reg, std::uint32_t value) override;
    void onBitWrite(unsigned index, Reg32& reg, unsigned bit, bool set) override;
    bool writeRepeats(unsigned index, const Reg32& reg, std::uint32_t value) const override;

    // Board side.
    bool level(unsigned n) const { return (levels_ >> n) & 1u; }
    std::uint16_t levels() const { return static_cast<std::uint16_t>(levels_); }
    bool floating(unsigned n) const;
    bool mcuDrives(unsigned n) const { return mcuDrive(n) != Drive::None; }
    PinMode mode(unsigned n) const { return static_cast<PinMode>((regs_.MODER.value >> (2 * n)) & 3u); }
    unsigned alternate(unsigned n) const { return (regs_.AFR[n >> 3].value >> (4 * (n & 7))) & 0xFu; }
    void deviceDrive(unsigned n, DeviceDrive drive, const void* owner);
    void watch(unsigned n, PinWatcher& w);
    void unwatch(unsigned n, PinWatcher& w);

    // For the 8080 bus shortcut (bus8080.cpp): whether a line is a push-pull output no device drives, watched
    // by no one but `allowed`; and setting such a line's output without telling anyone.
    bool quietOutput(unsigned n, const PinWatcher* allowed) const {
        const Line& line = lines_[n];
        return ((fastMask_ >> n) & 1u) && (line.watchers.empty() || (line.sole && line.sole == allowed));
    }
    void setQuietOutput(unsigned n, bool level) {
        const std::uint32_t m = 1u << n;
        regs_.ODR.value = level ? (regs_.ODR.value | m) : (regs_.ODR.value & ~m);
        levels_ = level ? (levels_ | m) : (levels_ & ~m);
    }
    bool isOutputRegister(const Reg32& reg) const { return &reg == &regs_.ODR; }

    // Peripheral side.
    void setAfSource(unsigned n, unsigned af, AfOutput* source) { afSources_[n][af] = source; }
    void afChanged(unsigned n, const AfOutput* source, Ticks when);

  private:
    enum class Drive : std::uint8_t { None, Low, High };
    // Device drives summarised per line.
    enum : std::uint8_t { kStrongLow = 1, kStrongHigh = 2, kWeakLow = 4, kWeakHigh = 8 };

    struct Line {
        // The one watcher when there is exactly one (the usual case: a device or a tracer), so that the hot
        // path is a single call.
        PinWatcher* sole = nullptr;
        std::vector<PinWatcher*> watchers;
        std::vector<std::pair<const void*, DeviceDrive>> devices;
        std::uint8_t deviceMask = 0;
        bool contention = false;
    };

    Drive mcuDrive(unsigned n) const;
    void resolve(unsigned n, Ticks when);
    void resolveAll();
    void updateFast(unsigned n);
    void outputsChanged(std::uint32_t changed);
    void notify(unsigned n, bool level, Ticks when) {
        const Line& line = lines_[n];
        if (line.sole)
            line.sole->pinChanged(Pin{letter_, static_cast<std::uint8_t>(n)}, level, when);
        else if (!line.watchers.empty())
            notifyAll(n, level, when);
    }
    void notifyAll(unsigned n, bool level, Ticks when);
    void writeConfig(Reg32& reg, std::uint32_t value, std::uint32_t lockedBits);
    std::uint32_t lockedFieldMask(unsigned bitsPerPin, unsigned firstPin) const;
    void writeLock(std::uint32_t value);

    char letter_;
    GPIO_TypeDef& regs_;
    const stm32f412::GpioInstance& instance_;
    std::uint32_t levels_ = 0;
    // Lines whose level is simply ODR: push-pull outputs no device overdrives. Single-bit writes to these
    // are the hot path of bit-banged buses.
    std::uint32_t fastMask_ = 0;
    std::uint32_t analogMask_ = 0;
    bool locked_ = false;
    std::uint32_t lockedPins_ = 0;
    std::uint32_t lockKeyPins_ = 0;
    unsigned lockStage_ = 0;
    std::array<Line, 16> lines_{};
    std::array<std::array<AfOutput*, 16>, 16> afSources_{};
};

// The four ports, A to D, once the chip is built; pin accesses look them up on every write, so the lookup is
// an index.
extern GpioPort* g_gpioPorts[4];
GpioPort* buildAndFindGpioPort(char letter);

// The four ports, A to D; nullptr for any other letter.
inline GpioPort* gpioPort(char letter) {
    const unsigned i = static_cast<unsigned>(letter - 'A');
    if (i < 4 && g_gpioPorts[i]) return g_gpioPorts[i];
    return buildAndFindGpioPort(letter);
}

}  // namespace vmcu
