// What a device sees of the MCU: its pins, its buses, virtual time and the board log. Every device includes
// this and speaks of these by their short names.
#pragma once
#include "vmcu/cpu.h"
#include "vmcu/event.h"
#include "vmcu/mcu.h"
#include "vmcu/periph/pins.h"
#include "vmcu/periph/spi.h"
#include "vmcu/time.h"

namespace vdev {

using vmcu::boardLog;
using vmcu::DeviceDrive;
using vmcu::Event;
using vmcu::kNever;
using vmcu::kTicksPerMs;
using vmcu::kTicksPerSecond;
using vmcu::kTicksPerUs;
using vmcu::now;
using vmcu::Pin;
using vmcu::pins;
using vmcu::PinWatcher;
using vmcu::SpiBus;
using vmcu::Ticks;
using vmcu::toSeconds;

}  // namespace vdev
