// The supply of a battery unit with a soft power switch. The MCU has power while the power key is held, while
// the MCU pulls its latch line low, or while a charger is connected, and only while the battery is in.
// Released, the supply holds up for a short while, long enough for a reset to reach the firmware's own
// latching. The power key reads high while pressed (pulled down otherwise); the charger pulls its status line
// low while it charges; the latch line has a pull-up, so a released latch means off.
//
// The inputs can be set while the board is not attached (between boots), so that the runner can tell when the
// unit gets power again.
#pragma once
#include <functional>

#include "vdev/device.h"

namespace vdev {

class PowerCircuit final : public PinWatcher {
  public:
    static constexpr Ticks kHoldUp = 20 * kTicksPerMs;

    struct Wiring {
        Pin key;            // the power key, read by the MCU
        Pin latch;          // held low by the MCU to keep its supply
        Pin chargerStatus;  // low while a charger charges
    };

    explicit PowerCircuit(Wiring wiring);
    ~PowerCircuit();
    PowerCircuit(const PowerCircuit&) = delete;
    PowerCircuit& operator=(const PowerCircuit&) = delete;

    void attach();
    void detach();

    void setKey(bool pressed);
    void setCharger(bool connected);
    // The battery put in (true) or removed; removed, the MCU loses power at once.
    void setBattery(bool present);
    bool keyPressed() const { return key_; }
    bool charger() const { return charger_; }
    bool battery() const { return battery_; }
    // Something other than the MCU's own latch feeds the supply.
    bool externalPower() const { return battery_ && (key_ || charger_); }
    // Told when the MCU lets go of its latch line after holding it.
    void onLatchReleased(std::function<void()> listener) { latchReleased_ = std::move(listener); }

    void pinChanged(Pin pin, bool level, Ticks when) override;

  private:
    void apply();
    void evaluate();

    Wiring wiring_;
    bool key_ = false;
    bool charger_ = false;
    bool battery_ = true;
    bool attached_ = false;
    bool latched_ = false;  // the MCU holds its latch line low
    Event loss_;
    std::function<void()> latchReleased_;
};

}  // namespace vdev
