// The reset and clock control: oscillators, PLL, system clock switch, bus prescalers, peripheral clock
// enables and reset lines, and the reset flags.
#pragma once
#include "periph_model.h"
#include "vmcu/event.h"

namespace vmcu {

class RccModel final : public PeriphModel {
  public:
    RccModel();
    void reset() override;
    std::uint32_t onRead(unsigned index, Reg32& reg) override;
    void onWrite(unsigned index, Reg32& reg, std::uint32_t value) override;
    bool writeRepeats(unsigned index, const Reg32& reg, std::uint32_t value) const override;

    const BusClocks& clocks() const { return clocks_; }
    void setResetFlags(std::uint32_t flags);

  private:
    void writeCr(std::uint32_t value);
    void writeCfgr(std::uint32_t value);
    void writeCsr(std::uint32_t value);
    void writeResetLines(Bus bus, Reg32& reg, std::uint32_t value);
    void switchSystemClock();
    bool hsiInUse() const;
    bool pllInUse() const;
    void checkPll();
    void recompute();

    Event hsiReady_;
    Event pllLocked_;
    Event plli2sLocked_;
    std::uint32_t resetFlags_ = 0;
    std::uint32_t pllConfig_ = 0;  // PLLCFGR as latched when the PLL started
    BusClocks clocks_;
};

RccModel& rccModel();

}  // namespace vmcu
