// ADC1 and the ADC common registers: regular conversions started by software, sample and conversion time
// from the ADC clock, EOC/OVR flags and the ADC interrupt.
#pragma once
#include "periph_model.h"
#include "vmcu/event.h"

namespace vmcu {

class AdcModel final : public PeriphModel {
  public:
    AdcModel();
    void reset() override;
    std::uint32_t onRead(unsigned index, Reg32& reg) override;
    void onWrite(unsigned index, Reg32& reg, std::uint32_t value) override;

  private:
    unsigned sequenceChannel(unsigned position) const;
    unsigned sequenceLength() const;
    unsigned resolutionBits() const;
    std::uint32_t sampleCycles(unsigned channel) const;
    double inputVoltage(unsigned channel);
    void startConversion();
    void conversionDone();
    void raiseInterrupts();

    Event done_;
    bool converting_ = false;
    unsigned position_ = 0;
};

class AdcCommonModel final : public PeriphModel {
  public:
    AdcCommonModel();
    void reset() override;
    std::uint32_t onRead(unsigned index, Reg32& reg) override;
    void onWrite(unsigned index, Reg32& reg, std::uint32_t value) override;
};

}  // namespace vmcu
