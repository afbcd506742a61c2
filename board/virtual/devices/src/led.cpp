/*
 * Simulates an LED that lights while at least one of its lines is low: a change on a watched line
 * makes it read the lines again, and only a change of the result is recorded and logged.
 */
#include "vdev/led.h"

namespace vdev {

Led::Led(std::string name, std::vector<Pin> lines) : name_(std::move(name)), lines_(std::move(lines)) {}

Led::~Led() {
    detach();
}

void Led::attach() {
    if (attached_) return;
    attached_ = true;
    for (Pin p : lines_) {
        pins().drive(p, DeviceDrive::WeakHigh, this);  // through the LED to the supply
        pins().watch(p, *this);
    }
    // Starting from dark makes a line that is already low count as switching on.
    lit_ = false;
    evaluate(now());
}

void Led::detach() {
    if (!attached_) return;
    attached_ = false;
    for (Pin p : lines_) {
        pins().unwatch(p, *this);
        pins().drive(p, DeviceDrive::None, this);
    }
}

void Led::pinChanged(Pin, bool, Ticks when) {
    evaluate(when);
}

void Led::evaluate(Ticks when) {
    bool lit = false;
    for (Pin p : lines_) lit = lit || !pins().level(p);
    if (lit == lit_) return;
    lit_ = lit;
    history_.emplace_back(when, lit);
    boardLog(name_ + (lit ? " on" : " off"));
}

}  // namespace vdev
