// The analog inputs of the MCU as the board sets them: pin voltages on ADC1_IN0..15 and the internal
// channels (temperature sensor, VREFINT, VBAT).
#pragma once
#include <array>
#include <optional>

#include "vmcu/periph/pins.h"

namespace vmcu {

class AnalogInputs {
  public:
    static constexpr double kVref = 3.3;            // VREF+ of the board
    static constexpr double kVrefint = 1.21;        // internal reference, channel 17
    static constexpr double kSensorV25 = 0.76;      // temperature sensor at 25 degrees C
    static constexpr double kSensorSlope = 0.0025;  // volts per degree C

    // Voltage on external channel 0..15 (PA0..PA7, PB0, PB1, PC0..PC5); other channels are ignored.
    void setVoltage(unsigned channel, double volts);
    double voltage(unsigned channel) const;
    // The same by pin; false when the pin carries no ADC channel.
    bool setPinVoltage(Pin pin, double volts);
    static std::optional<unsigned> channelOf(Pin pin);
    static Pin pinOf(unsigned channel);

    void setChipTemperature(double celsius) { temperature_ = celsius; }
    double chipTemperature() const { return temperature_; }
    void setVbat(double volts) { vbat_ = volts; }
    double vbat() const { return vbat_; }

    // What an internal channel carries: the sensor's voltage (16, 18), VREFINT (17), VBAT/4 (18 with VBATE).
    double sensorVoltage() const { return kSensorV25 + kSensorSlope * (temperature_ - 25.0); }

  private:
    std::array<double, 16> volts_{};
    double temperature_ = 25.0;
    double vbat_ = 3.3;
};

AnalogInputs& analog();

}  // namespace vmcu
