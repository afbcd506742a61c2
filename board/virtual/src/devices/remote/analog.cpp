/*
 * Turns a battery voltage or a temperature into the volts at an analog input, by stateless
 * formulas.
 */
#include "vmcu/devices/remote/analog.h"

#include <cmath>

namespace vmcu::remote {

namespace {
constexpr double kNtcR25 = 10000;
constexpr double kNtcB = 3950;
constexpr double kNtcSeries = 10000;
constexpr double kKelvin = 273.15;
}  // namespace

double batteryPinVolts(double batteryMillivolts) {
    return batteryMillivolts / kBatteryDivider / 1000.0;
}

double ntcPinVolts(double celsius) {
    // At 25 degrees the exponent is 0, so r is 10000 ohms and the pin sits at half the reference;
    // warmer means lower.
    double r = kNtcR25 * std::exp(kNtcB * (1.0 / (celsius + kKelvin) - 1.0 / (25 + kKelvin)));
    return kAdcReference * r / (r + kNtcSeries);
}

double internalSensorVolts(double celsius) {
    return 0.76 + 0.0025 * (celsius - 25);
}

}  // namespace vmcu::remote
