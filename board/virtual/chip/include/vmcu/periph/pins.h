// The pins of the virtual MCU as the board sees them: resolved levels, what the MCU drives, and the devices
// wired to each line.
//
// A pin's level is resolved from everything on the line: the MCU's output driver (push-pull or open-drain,
// from the GPIO registers or, in alternate-function mode, from the owning peripheral), the devices on the
// board (each drives the line strongly, weakly or not at all), and the MCU's pull resistor. Strong drivers
// win over weak ones, a device's weak drive (an external resistor) wins over the MCU's internal pull, and a
// line nobody drives or pulls reads 0. Watchers hear about every change of the resolved level, at the virtual
// time of the access that caused it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vmcu/time.h"

namespace vmcu {

// A pin named the way the data sheet names it: port letter and number ("PB8" is {'B', 8}).
struct Pin {
    char port = 'A';
    std::uint8_t number = 0;

    // "PB8" (case-insensitive); nullopt for a name that is no pin of ports A to D.
    static std::optional<Pin> parse(std::string_view name);
    std::string name() const;
    friend constexpr bool operator==(Pin a, Pin b) { return a.port == b.port && a.number == b.number; }
    friend constexpr bool operator!=(Pin a, Pin b) { return !(a == b); }
};

// What a device does to a line.
enum class DeviceDrive : std::uint8_t { None, Low, High, WeakLow, WeakHigh };

// The GPIO mode of a pin (MODER).
enum class PinMode : std::uint8_t { Input, Output, Alternate, Analog };

// Told of every change of a pin's resolved level. Kept as a plain interface so that the notification on the
// single-bit write path is one virtual call.
class PinWatcher {
  public:
    virtual void pinChanged(Pin pin, bool level, Ticks when) = 0;

  protected:
    ~PinWatcher() = default;
};

// A watch by callback; the watch ends when the handle goes.
class PinWatch {
  public:
    PinWatch() = default;
    PinWatch(PinWatch&&) noexcept;
    PinWatch& operator=(PinWatch&&) noexcept;
    ~PinWatch();
    void release();

  private:
    friend class PinBoard;
    struct Adapter;
    std::unique_ptr<Adapter> adapter_;
};

class PinBoard {
  public:
    // The resolved level of the line.
    bool level(Pin pin) const;
    // True when nothing drives or pulls the line (it then reads 0).
    bool floating(Pin pin) const;
    // True when the MCU actively drives the line: output mode, or an alternate function whose peripheral
    // drives it (an open-drain output drives only its 0).
    bool mcuDrives(Pin pin) const;
    PinMode mode(Pin pin) const;
    // The resolved levels of all lines of a port at once (bit n: line n), for a device that samples a group
    // of lines together (a parallel bus); 0 for a port this MCU lacks.
    std::uint16_t portLevels(char port) const;

    // A device's drive on a line. Several devices may share one line; `owner` tells them apart.
    void drive(Pin pin, DeviceDrive drive, const void* owner = nullptr);

    // Watchers stay attached across MCU resets (they are wiring, not MCU state) until unwatched.
    void watch(Pin pin, PinWatcher& watcher);
    void unwatch(Pin pin, PinWatcher& watcher);
    [[nodiscard]] PinWatch watch(Pin pin, std::function<void(bool level, Ticks when)> onChange);
};

PinBoard& pins();

}  // namespace vmcu
