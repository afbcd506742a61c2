// Everything the remote has on its board besides the power circuit, the memories and the serial port: key
// matrix, lamps, buzzer, 433 MHz transmitter with the light bar's receiver, and the analogue inputs.
#pragma once
#include <functional>
#include <string>

#include "vmcu/devices/remote/buzzer.h"
#include "vmcu/devices/remote/key_matrix.h"
#include "vmcu/devices/remote/lamps.h"
#include "vmcu/devices/remote/rf_link.h"

namespace vmcu::remote {

class RemoteBoard {
  public:
    // How a voltage reaches an ADC input channel (10 battery, 12 NTC, 18 internal sensor).
    using AnalogInput = std::function<void(unsigned channel, double volts)>;

    explicit RemoteBoard(AnalogInput analog = {}) : analog_(std::move(analog)) {}

    void attach(RfLink::TextSink frames = {}, RfLink::TextSink pulses = {});
    void detach();

    void setKey(int key, bool pressed) { keys.set(key, pressed); }
    void setBattery(double millivolts);
    void setTemperature(double celsius);

    KeyMatrix keys;
    Lamps lamps;
    Buzzer buzzer;
    RfLink rf;

  private:
    AnalogInput analog_;
};

}  // namespace vmcu::remote
