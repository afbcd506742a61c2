/*
 * Decides whether the board's supply stays up. External power or a low latch pin holds it; when
 * both are missing, an event set kHoldUp ahead stops the MCU. The setters reach evaluate() through
 * apply(), which drives the pins first, and latch changes reach it directly.
 */
#include "vdev/power_circuit.h"

namespace vdev {

PowerCircuit::PowerCircuit(Wiring wiring)
    : wiring_(wiring), loss_([] {
          boardLog("the supply goes: neither the power key, a charger nor the MCU's latch holds it");
          vmcu::mcu().stop(vmcu::StopReason::PowerOff);
      }) {}

PowerCircuit::~PowerCircuit() {
    detach();
}

void PowerCircuit::attach() {
    if (attached_) return;
    attached_ = true;
    // The weak pull makes the latch read as released until the MCU drives it low.
    pins().drive(wiring_.latch, DeviceDrive::WeakHigh, this);
    pins().watch(wiring_.latch, *this);
    latched_ = !pins().level(wiring_.latch);
    apply();
}

void PowerCircuit::detach() {
    if (!attached_) return;
    attached_ = false;
    loss_.cancel();
    pins().unwatch(wiring_.latch, *this);
    for (Pin p : {wiring_.key, wiring_.latch, wiring_.chargerStatus})
        pins().drive(p, DeviceDrive::None, this);
}

void PowerCircuit::setKey(bool pressed) {
    key_ = pressed;
    apply();
}

void PowerCircuit::setCharger(bool connected) {
    charger_ = connected;
    apply();
}

void PowerCircuit::setBattery(bool present) {
    battery_ = present;
    apply();
}

void PowerCircuit::pinChanged(Pin, bool level, Ticks) {
    const bool released = latched_ && level;
    latched_ = !level;
    if (released && latchReleased_) latchReleased_();
    evaluate();
}

void PowerCircuit::apply() {
    // Before attach() the setters only store their state; attach() then applies it.
    if (!attached_) return;
    pins().drive(wiring_.key, key_ ? DeviceDrive::High : DeviceDrive::WeakLow, this);
    pins().drive(wiring_.chargerStatus, charger_ ? DeviceDrive::Low : DeviceDrive::None, this);
    // A missing battery stops the MCU at once, without the hold-up time.
    if (!battery_) vmcu::mcu().stop(vmcu::StopReason::PowerOff);
    evaluate();
}

void PowerCircuit::evaluate() {
    // A countdown already running keeps its deadline.
    const bool held = externalPower() || !pins().level(wiring_.latch);
    if (held)
        loss_.cancel();
    else if (!loss_.pending())
        loss_.scheduleIn(kHoldUp);
}

}  // namespace vdev
