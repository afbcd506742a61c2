// General-purpose timers (TIM1..5, TIM9..11): up-counting time base with buffered prescaler and reload,
// update and compare flags and interrupts, and output-compare/PWM channels driving their pins.
#pragma once
#include <array>
#include <memory>
#include <vector>

#include "gpio_port.h"
#include "periph_model.h"
#include "vmcu/event.h"

namespace vmcu {

using stm32f412::TimerInstance;

class TimerModel final : public PeriphModel {
  public:
    explicit TimerModel(const TimerInstance& instance);
    void reset() override;
    std::uint32_t onRead(unsigned index, Reg32& reg) override;
    void onWrite(unsigned index, Reg32& reg, std::uint32_t value) override;
    bool countsTime(unsigned index) const override;
    void clocksChanged() override;

  private:
    using Wide = unsigned __int128;

    bool running() const { return regs_.CR1.value & TIM_CR1_CEN; }
    std::uint32_t maxCount() const { return instance_.wide ? 0xFFFFFFFFu : 0xFFFFu; }
    std::uint32_t reload() const;
    std::uint32_t compareValue(unsigned ch) const;
    unsigned ocMode(unsigned ch) const;
    bool ocPreload(unsigned ch) const;
    bool isOutput(unsigned ch) const;
    Reg32& ccr(unsigned ch) { return (&regs_.CCR1)[ch]; }
    const Reg32& ccr(unsigned ch) const { return (&regs_.CCR1)[ch]; }

    std::uint32_t counter() const;
    Ticks timeAtCount(std::uint64_t counts) const;
    void restartAt(std::uint32_t count);
    void schedule();
    void overflow();
    void updateEvent(bool fromOverflow);
    void compareMatch(unsigned ch, Ticks when);
    // OCxREF as the counter value `count` gives it (PWM and forced modes; the others change only on a match).
    void refreshReference(unsigned ch, std::uint32_t count);
    void refreshOutput(unsigned ch, Ticks when);
    void refreshChannels(std::uint32_t count, Ticks when);
    void raiseInterrupts();

    const TimerInstance& instance_;
    TIM_TypeDef& regs_;
    std::uint32_t clockHz_ = 0;
    // Counting: the counter held `base_` at the scaled moment `origin_` (ticks x clock Hz) with the
    // prescaler counter at 0; while running it advances one count per `prescaler_` timer clocks.
    Wide origin_ = 0;
    std::uint32_t base_ = 0;
    std::uint32_t stopped_ = 0;  // counter value while not running
    std::uint32_t prescaler_ = 1;
    std::uint32_t reloadShadow_ = 0;
    std::array<std::uint32_t, 4> compareShadow_{};
    std::array<bool, 4> reference_{};
    std::array<AfOutput, 4> outputs_;
    Event overflow_;
    std::array<std::unique_ptr<Event>, 4> compare_;
};

}  // namespace vmcu
