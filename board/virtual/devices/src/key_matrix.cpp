#include "vdev/key_matrix.h"

namespace vdev {

KeyMatrix::KeyMatrix(std::vector<Pin> rows, std::vector<Pin> columns)
    : rows_(std::move(rows)), columns_(std::move(columns)), keys_(rows_.size() * columns_.size()) {}

KeyMatrix::~KeyMatrix() {
    detach();
}

void KeyMatrix::attach() {
    if (attached_) return;
    attached_ = true;
    for (Pin r : rows_) pins().watch(r, *this);
    update();
}

void KeyMatrix::detach() {
    if (!attached_) return;
    attached_ = false;
    for (Pin r : rows_) pins().unwatch(r, *this);
    for (Pin c : columns_) pins().drive(c, DeviceDrive::None, this);
    for (Pin r : rows_) pins().drive(r, DeviceDrive::None, this);
}

void KeyMatrix::set(int key, bool pressed) {
    if (key < 0 || key >= keys()) return;
    keys_[static_cast<unsigned>(key)] = pressed;
    if (attached_) update();
}

void KeyMatrix::pinChanged(Pin, bool, Ticks) {
    update();
}

void KeyMatrix::update() {
    const std::size_t columns = columns_.size();
    // Through a closed key the column's pull-up also lifts a row the MCU does not drive, so a row's switch to
    // a driven low is a level change that this matrix hears.
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        bool closed = false;
        for (std::size_t c = 0; c < columns; ++c) closed = closed || keys_[r * columns + c];
        pins().drive(rows_[r], closed ? DeviceDrive::WeakHigh : DeviceDrive::None, this);
    }
    for (std::size_t c = 0; c < columns; ++c) {
        bool low = false;
        for (std::size_t r = 0; r < rows_.size() && !low; ++r) {
            // Only a row the MCU actually drives low pulls the column down through a closed key.
            low = keys_[r * columns + c] && pins().mcuDrives(rows_[r]) && !pins().level(rows_[r]);
        }
        pins().drive(columns_[c], low ? DeviceDrive::Low : DeviceDrive::None, this);
    }
}

}  // namespace vdev
