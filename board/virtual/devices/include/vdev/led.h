// An LED (or lamp) hanging between the supply and one or more lines of the MCU: lit while any of its lines is
// low, and a released line stays high through it. Every switch goes to the board log under the LED's name
// and into its history of (time, lit).
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "vdev/device.h"

namespace vdev {

class Led final : public PinWatcher {
  public:
    using History = std::vector<std::pair<Ticks, bool>>;

    Led(std::string name, std::vector<Pin> lines);
    ~Led();
    Led(const Led&) = delete;
    Led& operator=(const Led&) = delete;

    void attach();
    void detach();
    const std::string& name() const { return name_; }
    bool lit() const { return lit_; }
    const History& history() const { return history_; }

    void pinChanged(Pin pin, bool level, Ticks when) override;

  private:
    void evaluate(Ticks when);
    std::string name_;
    std::vector<Pin> lines_;
    bool lit_ = false;
    History history_;
    bool attached_ = false;
};

}  // namespace vdev
