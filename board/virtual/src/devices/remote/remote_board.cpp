/*
 * Joins keys, lamps, buzzer and radio link into one board, attached together and detached in
 * reverse order, and passes battery and temperature settings on as analog input voltages.
 */
#include "vmcu/devices/remote/remote_board.h"

#include "vmcu/devices/remote/analog.h"
#include "vmcu/periph/analog.h"

namespace vmcu::remote {

namespace {
constexpr unsigned kBatteryChannel = 10;
constexpr unsigned kNtcChannel = 12;
}  // namespace

void RemoteBoard::attach(RfLink::TextSink frames, RfLink::TextSink pulses) {
    keys.attach();
    lamps.attach();
    buzzer.attach();
    rf.attach(std::move(frames), std::move(pulses));
}

void RemoteBoard::detach() {
    rf.detach();
    buzzer.detach();
    lamps.detach();
    keys.detach();
}

void RemoteBoard::setBattery(double millivolts) {
    analog().setVoltage(kBatteryChannel, batteryPinVolts(millivolts));
}

void RemoteBoard::setTemperature(double celsius) {
    // One temperature sets both the thermistor's channel and the chip's own sensor, so the two
    // agree.
    analog().setVoltage(kNtcChannel, ntcPinVolts(celsius));
    analog().setChipTemperature(celsius);
}

}  // namespace vmcu::remote
