// Analogue front ends: a physical quantity (a battery's voltage, a temperature) turned into the voltage on
// one ADC pin by the parts between them, a resistor divider or a thermistor divider.
#pragma once
#include <functional>

#include "vdev/device.h"

namespace vdev {

// A resistor divider: the pin sees the input divided by `ratio`.
struct Divider {
    double ratio = 1;
    double pinVolts(double inputVolts) const { return inputVolts / ratio; }
};

// An NTC thermistor to ground with a series resistor to `reference`, read at their junction.
struct NtcDivider {
    double r25 = 10000;  // ohms at 25 degrees Celsius
    double beta = 3950;
    double series = 10000;   // ohms
    double reference = 3.3;  // volts
    double pinVolts(double celsius) const;
};

// One analogue input of the board: holds the quantity and puts its voltage on the pin while attached.
class AnalogSource {
  public:
    AnalogSource(Pin pin, std::function<double(double)> toPinVolts, double initial);

    void attach();
    void detach() { attached_ = false; }
    void set(double value);
    double value() const { return value_; }
    double pinVolts() const { return toPinVolts_(value_); }

  private:
    Pin pin_;
    std::function<double(double)> toPinVolts_;
    double value_;
    bool attached_ = false;
};

}  // namespace vdev
