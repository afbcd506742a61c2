// The remote's active-low lamps: key back-light PB12, SOS lamp PC7 and PC8 (lit while either is low), LCD
// back-light PB13. Each LED hangs between the supply and its line, so a released line stays high. Every
// switch is written to the board log and kept as a history of (time, lit).
#pragma once
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "vmcu/periph/pins.h"

namespace vmcu::remote {

enum class Lamp { KeyBackLight, Sos, LcdBackLight };

class Lamps final : public PinWatcher {
  public:
    using History = std::vector<std::pair<Ticks, bool>>;

    Lamps() = default;
    ~Lamps();
    Lamps(const Lamps&) = delete;
    Lamps& operator=(const Lamps&) = delete;

    void attach();
    void detach();
    bool lit(Lamp l) const { return lit_[index(l)]; }
    const History& history(Lamp l) const { return history_[index(l)]; }

    void pinChanged(Pin pin, bool level, Ticks when) override;

  private:
    static unsigned index(Lamp l) { return static_cast<unsigned>(l); }
    void evaluate(Ticks when);
    std::array<bool, 3> lit_{};
    std::array<History, 3> history_;
    bool attached_ = false;
};

const char* lampName(Lamp l);

}  // namespace vmcu::remote
