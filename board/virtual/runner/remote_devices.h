// The remote control's board ("t60"): key matrix, lamps, buzzer, the 433 MHz link and the analogue inputs,
// fed by the scenario and writing the decoded frames (--rf-log) and the carrier's pulses (--rf-pulses).
#pragma once
#include <memory>

#include "devices.h"

namespace vboard {

std::unique_ptr<Devices> makeRemoteDevices();

}  // namespace vboard
