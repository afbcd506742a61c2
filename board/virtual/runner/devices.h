// The devices a product wires to the MCU on the virtual board, and the board-side I/O of a run.
#pragma once
#include <memory>
#include <string>

#include "options.h"
#include "scenario.h"

namespace vboard {

class Devices {
  public:
    virtual ~Devices() = default;
    // Before the first boot, in the board process: open non-volatile images and output files.
    // Returns an error text naming the file on failure.
    virtual std::string prepare(const Options&) { return {}; }
    // In each boot, after the MCU's power-up: attach to pins and buses and take the current input levels.
    virtual void attach(const InputState&) {}
    // In each boot: a scenario input changed (keys other than the power key, battery, temperature, supply).
    virtual void input(const ScenarioEvent&, const InputState&) {}
    // At the end of each boot: flush what is buffered.
    virtual void finish() {}
    // A bench supply powers the MCU all the time (boards without a power latch).
    virtual bool benchSupply() const { return false; }
};

// The devices of a product ("t60", "rfprobe", "demo").
std::unique_ptr<Devices> makeDevices(const std::string& product);

}  // namespace vboard
