/*
 * Works out from four pin levels which of three lamps are lit, and records each change with its
 * virtual time. The lamps light on a low pin, so the weak pull-ups set while attaching keep them
 * dark until something drives a pin low.
 */
#include "vmcu/devices/remote/lamps.h"

#include "vmcu/cpu.h"
#include "vmcu/mcu.h"

namespace vmcu::remote {

namespace {
constexpr Pin kKeyBackLight{'B', 12};
constexpr Pin kSosA{'C', 7};
constexpr Pin kSosB{'C', 8};
constexpr Pin kLcdBackLight{'B', 13};
constexpr Pin kAll[] = {kKeyBackLight, kSosA, kSosB, kLcdBackLight};
}  // namespace

const char* lampName(Lamp l) {
    switch (l) {
        case Lamp::KeyBackLight:
            return "key back-light";
        case Lamp::Sos:
            return "SOS lamp";
        case Lamp::LcdBackLight:
            return "LCD back-light";
    }
    return "lamp";
}

Lamps::~Lamps() {
    detach();
}

void Lamps::attach() {
    if (attached_) return;
    attached_ = true;
    for (Pin p : kAll) {
        pins().drive(p, DeviceDrive::WeakHigh, this);  // through the LED to the supply
        pins().watch(p, *this);
    }
    // Starting from all dark makes a lamp whose pin is already low count as a change and be logged
    // as on.
    lit_ = {};
    evaluate(now());
}

void Lamps::detach() {
    if (!attached_) return;
    attached_ = false;
    for (Pin p : kAll) {
        pins().unwatch(p, *this);
        pins().drive(p, DeviceDrive::None, this);
    }
}

void Lamps::pinChanged(Pin, bool, Ticks when) {
    evaluate(when);
}

void Lamps::evaluate(Ticks when) {
    // Either SOS pin alone lights that lamp. The order must match the Lamp values, since the index
    // is cast to Lamp for the name.
    const bool now[3] = {!pins().level(kKeyBackLight), !pins().level(kSosA) || !pins().level(kSosB),
                         !pins().level(kLcdBackLight)};
    for (unsigned i = 0; i < 3; ++i) {
        if (now[i] == lit_[i]) continue;
        lit_[i] = now[i];
        history_[i].emplace_back(when, now[i]);
        boardLog(std::string(lampName(static_cast<Lamp>(i))) + (now[i] ? " on" : " off"));
    }
}

}  // namespace vmcu::remote
