// Small system peripherals: independent watchdog, unique ID, flash interface, power control.
#pragma once
#include "periph_model.h"
#include "vmcu/event.h"
#include "vmcu/periph/system.h"

namespace vmcu {

class IwdgModel final : public PeriphModel, public WatchdogState {
  public:
    IwdgModel();
    void reset() override;
    std::uint32_t onRead(unsigned index, Reg32& reg) override;
    void onWrite(unsigned index, Reg32& reg, std::uint32_t value) override;
    bool writeRepeats(unsigned index, const Reg32& reg, std::uint32_t value) const override;

    bool started() const override { return started_; }
    // Reads the deadline from the event itself, so no second copy can drift from it. Before the
    // start it answers kNever, which lets a caller use the value without asking started() first.
    Ticks expiry() const override { return started_ ? expiry_.when() : kNever; }

  private:
    std::uint32_t counterNow() const;
    void restart(std::uint32_t count);
    void applyPrescaler();

    Event expiry_;
    Event prescalerUpdated_;
    Event reloadUpdated_;
    bool started_ = false;
    bool unlocked_ = false;
    // These three describe a running count: count_ is the value held at the moment countSince_,
    // and divider_ sets the pace from there. Changing one of them alone would shift the value
    // derived from all three.
    std::uint32_t divider_ = 4;  // LSI divider in use
    std::uint32_t count_ = 0xFFF;
    Ticks countSince_ = 0;
};

class UidModel final : public PeriphModel {
  public:
    UidModel();
    // Empty because the class adds no state of its own that a reset would have to restore.
    void reset() override {}
    std::uint32_t onRead(unsigned index, Reg32& reg) override;
    void onWrite(unsigned index, Reg32& reg, std::uint32_t value) override;
};

class FlashModel final : public PeriphModel {
  public:
    FlashModel();
    void reset() override;
    void onWrite(unsigned index, Reg32& reg, std::uint32_t value) override;
    // The latency check depends on the clocks as well as on this block's registers, so a clock
    // change has to run it again.
    void clocksChanged() override { checkLatency(); }

  private:
    void checkLatency();
    unsigned keyStage_ = 0;
};

class PwrModel final : public PeriphModel {
  public:
    PwrModel();
    void reset() override;
    std::uint32_t onRead(unsigned index, Reg32& reg) override;
    void onWrite(unsigned index, Reg32& reg, std::uint32_t value) override;
    void clocksChanged() override { checkScale(); }

  private:
    void checkScale();
};

}  // namespace vmcu
