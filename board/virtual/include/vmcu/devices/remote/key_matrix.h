// The remote's 3 x 3 key matrix: rows PB0..PB2 are driven by the MCU, columns PC13..PC15 have the MCU's
// pull-ups. A pressed key joins its row and column, so a column reads low while a pressed key on it sits on a
// row the MCU drives low; a row the MCU leaves undriven is lifted through a closed key by the column's
// pull-up. Key k is row k / 3, column k % 3 (SOS, CRUISE, DIY1 / DAY, NEXT, DIY2 / BACK, NIGHT, DIY3).
#pragma once
#include <array>

#include "vmcu/periph/pins.h"

namespace vmcu::remote {

class KeyMatrix final : public PinWatcher {
  public:
    static constexpr int kRows = 3;
    static constexpr int kColumns = 3;
    static constexpr int kKeys = kRows * kColumns;

    KeyMatrix() = default;
    ~KeyMatrix();
    KeyMatrix(const KeyMatrix&) = delete;
    KeyMatrix& operator=(const KeyMatrix&) = delete;

    void attach();
    void detach();
    void set(int key, bool pressed);
    bool pressed(int key) const { return keys_[static_cast<unsigned>(key)]; }

    void pinChanged(Pin pin, bool level, Ticks when) override;

  private:
    void update();
    std::array<bool, kKeys> keys_{};
    bool attached_ = false;
};

}  // namespace vmcu::remote
