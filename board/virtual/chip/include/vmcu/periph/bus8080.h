// A bit-banged 8080-type write bus, taken a run of words at a time.
//
// Firmware that drives a parallel bus through single-pin writes spends about twenty pin writes on every
// byte, and a panel redraw is millions of them. Pin by pin, each write goes through the GPIO model and the
// device hears every strobe edge: exact, but far too slow for a board that runs many times faster than real
// time. So the device on such a bus registers here with its lines, and the firmware's write routine hands
// the virtual board whole runs of words (Bus8080WriteWords in the chip binding). When nothing could tell the
// difference, the board gives the device the run in one call, charges exactly the virtual time of the
// pin-by-pin routine and leaves the pins as that routine leaves them. Otherwise the routine runs pin by pin:
// when a bus line is watched by anything but the device (a VCD trace, a probe in a test), a line is driven
// by a device or not a push-pull output, an event falls due or an interrupt is pending within a word, or the
// shortcut is switched off.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "vmcu/periph/pins.h"
#include "vmcu/reg.h"
#include "vmcu/time.h"

namespace vmcu {

// The lines of the bus: data D0 first, the strobe whose rising edge latches a byte, the active-low select.
struct Bus8080Lines {
    std::array<Pin, 8> data;
    Pin strobe;
    Pin select;
};

// A run of 16-bit words, each sent high byte first; word i is words[i * stride].
struct Bus8080Run {
    const std::uint16_t* words = nullptr;
    std::size_t count = 0;
    std::size_t stride = 1;
    Ticks firstLatch = 0;  // the rising strobe edge of the first word's high byte
    Ticks byteGap = 0;     // from a word's high-byte edge to its low-byte edge
    Ticks wordPeriod = 0;  // from one word's edges to the next word's
};

// A device on the bus. It watches the strobe (and may watch the select) as any pin watcher, for the bytes
// that come pin by pin.
class Bus8080Device : public PinWatcher {
  public:
    // Takes the first words of `run` as if each of their bytes had been latched at its strobe edge with the
    // select low and the other lines as they are now, and returns how many it took. It takes only words whose
    // bytes it can take without telling anyone (no listener, no board log): virtual time stands at the start
    // of the run during the call. 0 sends the first word pin by pin.
    virtual std::size_t latchWords(const Bus8080Run& run) = 0;

  protected:
    ~Bus8080Device() = default;
};

// Device side: the device latches the bus on these lines until detached.
void attachBus8080(const Bus8080Lines& lines, Bus8080Device& device);
void detachBus8080(Bus8080Device& device);

// On by default; off, every word goes pin by pin (tests compare both).
void setBus8080Shortcut(bool on);
bool bus8080Shortcut();
// Words the shortcut has taken since the program started (tests check that it was used).
std::uint64_t bus8080ShortcutWords();

// Firmware side: the pins the write routine writes, as single-bit references of the ports' output registers.
struct Bus8080Pins {
    std::array<BitRef, 8> data;
    BitRef strobe;
    BitRef select;
};

// words[i * stride] for each i < count, as `write16` would send them one by one. `write16` is the firmware's
// routine for one word: select low, the high byte on the data pins (D0 first), strobe low, strobe high, the
// low byte, strobe low, strobe high, select high: 22 single-pin writes, each one bus access.
void bus8080WriteWords(const Bus8080Pins& pins, const std::uint16_t* words, std::size_t count,
                       std::size_t stride, void (*write16)(std::uint16_t), std::uint32_t cyclesPerWord);

}  // namespace vmcu
