// What the peripheral models share: their clock gate in the RCC, logging of accesses they do not cover, the
// clock-change notification, and the word index of a register in its block.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stm32f412.h"
#include "stm32f412_instances.h"
#include "vmcu/exceptions.h"
#include "vmcu/model.h"
#include "vmcu/periph/pins.h"
#include "vmcu/periph/rcc.h"

// Word index of a register within its block, taken from the register structure itself. The structures consist
// of register objects only, so the offset is well defined although the type is not standard-layout; the
// compiler's warning about that is off in the model sources, which include this header.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define VMCU_REG(type, field) static_cast<unsigned>(offsetof(type, field) / sizeof(::vmcu::Reg32))

namespace vmcu {

// The enable bit of a peripheral in RCC_xxxENR, from the chip description.
using stm32f412::Bus;
using stm32f412::ClockGate;

// The pin of an alternate-function signal.
inline Pin pinOf(const stm32f412::AfPin& p) {
    return Pin{p.port, p.number};
}

class PeriphModel : public Model {
  public:
    PeriphModel(const char* name, ClockGate gate);
    ~PeriphModel() override;
    const char* name() const override { return name_; }
    ClockGate gate() const { return gate_; }
    // Clocks changed (RCC); models with time bases rescale.
    virtual void clocksChanged() {}

  protected:
    // One board-log line "<name>: <what>".
    void note(const std::string& what) const;
    // Logs `what` only the first time `key` is used in this boot (keys 0..63).
    void noteOnce(unsigned key, const std::string& what);
    // Logs once per boot when the firmware configures the peripheral while its bus clock is off.
    void checkClock() {
        if (!(*enableRegister_ & enableMask_) && !notedUnclocked_) noteUnclocked();
    }
    // Call from reset(): forget what was logged in the previous boot.
    void forgetNotes() {
        noted_ = 0;
        notedUnclocked_ = false;
    }
    static void raise(int irqn) { exceptions().setPending(kFirstIrq + irqn); }

  private:
    void noteUnclocked();
    const char* name_;
    ClockGate gate_;
    // The gate's RCC enable word, read directly: this check sits on register write paths.
    const std::uint32_t* enableRegister_;
    std::uint32_t enableMask_;
    std::uint64_t noted_ = 0;
    bool notedUnclocked_ = false;
};

// Every peripheral model, in construction order: the RCC's reset lines and clock changes reach them here.
const std::vector<PeriphModel*>& periphModels();

// Ticks for `cycles` periods of a clock of `hz`, rounded to the nearest tick.
inline Ticks cyclesToTicks(std::uint64_t cycles, std::uint32_t hz) {
    if (hz == 0) return kNever;
    unsigned __int128 num = static_cast<unsigned __int128>(cycles) * kTicksPerSecond;
    return static_cast<Ticks>((num + hz / 2) / hz);
}

}  // namespace vmcu
