// Everything the remote has on its board besides the power circuit, the memories and the serial port: key
// matrix, lamps, buzzer, 433 MHz transmitter with the light bar's receiver, and the analogue inputs.
#pragma once
#include "vmcu/devices/remote/buzzer.h"
#include "vmcu/devices/remote/key_matrix.h"
#include "vmcu/devices/remote/lamps.h"
#include "vmcu/devices/remote/rf_link.h"

namespace vmcu::remote {

class RemoteBoard {
  public:
    void attach(RfLink::TextSink frames = {}, RfLink::TextSink pulses = {});
    void detach();

    void setKey(int key, bool pressed) { keys.set(key, pressed); }
    // The battery on PC0 (ADC channel 10) through its divider.
    void setBattery(double millivolts);
    // The air around the unit: the NTC on PC2 (channel 12) and the chip's own sensor.
    void setTemperature(double celsius);

    KeyMatrix keys;
    Lamps lamps;
    Buzzer buzzer;
    RfLink rf;
};

}  // namespace vmcu::remote
