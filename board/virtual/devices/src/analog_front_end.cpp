/*
 * Turns physical values into ADC pin voltages: a source keeps its value while detached and passes
 * the converted voltage on at attach and at each later set.
 */
#include "vdev/analog_front_end.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "vmcu/periph/analog.h"

namespace vdev {

namespace {
constexpr double kKelvin = 273.15;
}  // namespace

double NtcDivider::pinVolts(double celsius) const {
    const double r = r25 * std::exp(beta * (1.0 / (celsius + kKelvin) - 1.0 / (25 + kKelvin)));
    // At 25 degrees r equals r25, so with r25 equal to series the pin sits at half of reference.
    return reference * r / (r + series);
}

AnalogSource::AnalogSource(Pin pin, std::function<double(double)> toPinVolts, double initial)
    : pin_(pin), toPinVolts_(std::move(toPinVolts)), value_(initial) {
    if (!vmcu::AnalogInputs::channelOf(pin)) {
        std::fprintf(stderr, "board wiring: %s carries no ADC channel\n", pin.name().c_str());
        std::abort();
    }
}

void AnalogSource::attach() {
    attached_ = true;
    set(value_);
}

void AnalogSource::set(double value) {
    value_ = value;
    if (attached_) vmcu::analog().setPinVoltage(pin_, pinVolts());
}

}  // namespace vdev
