// A key matrix: the MCU drives the rows and reads the columns through its pull-ups. A pressed key joins its
// row and column, so a column reads low while a pressed key on it sits on a row the MCU drives low; a row the
// MCU leaves undriven is lifted through a closed key by the column's pull-up. Key k is row k / columns,
// column k % columns.
#pragma once
#include <vector>

#include "vdev/device.h"

namespace vdev {

class KeyMatrix final : public PinWatcher {
  public:
    KeyMatrix(std::vector<Pin> rows, std::vector<Pin> columns);
    ~KeyMatrix();
    KeyMatrix(const KeyMatrix&) = delete;
    KeyMatrix& operator=(const KeyMatrix&) = delete;

    void attach();
    void detach();
    int keys() const { return static_cast<int>(keys_.size()); }
    // Out-of-range keys are ignored.
    void set(int key, bool pressed);
    bool pressed(int key) const { return key >= 0 && key < keys() && keys_[static_cast<unsigned>(key)]; }

    void pinChanged(Pin pin, bool level, Ticks when) override;

  private:
    void update();
    std::vector<Pin> rows_;
    std::vector<Pin> columns_;
    std::vector<bool> keys_;
    bool attached_ = false;
};

}  // namespace vdev
