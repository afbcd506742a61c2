#include "vmcu/devices/remote/key_matrix.h"

namespace vmcu::remote {

namespace {
constexpr Pin kRowPins[KeyMatrix::kRows] = {{'B', 0}, {'B', 1}, {'B', 2}};
constexpr Pin kColumnPins[KeyMatrix::kColumns] = {{'C', 13}, {'C', 14}, {'C', 15}};
}  // namespace

KeyMatrix::~KeyMatrix() {
    detach();
}

void KeyMatrix::attach() {
    if (attached_) return;
    attached_ = true;
    for (Pin r : kRowPins) pins().watch(r, *this);
    update();
}

void KeyMatrix::detach() {
    if (!attached_) return;
    attached_ = false;
    for (Pin r : kRowPins) pins().unwatch(r, *this);
    for (Pin c : kColumnPins) pins().drive(c, DeviceDrive::None, this);
    for (Pin r : kRowPins) pins().drive(r, DeviceDrive::None, this);
}

void KeyMatrix::set(int key, bool pressed) {
    if (key < 0 || key >= kKeys) return;
    keys_[static_cast<unsigned>(key)] = pressed;
    if (attached_) update();
}

void KeyMatrix::pinChanged(Pin, bool, Ticks) {
    update();
}

void KeyMatrix::update() {
    // Through a closed key the column's pull-up also lifts a row the MCU does not drive, so a row's switch to
    // a driven low is a level change that this matrix hears.
    for (int r = 0; r < kRows; ++r) {
        bool closed = false;
        for (int c = 0; c < kColumns; ++c) closed = closed || keys_[static_cast<unsigned>(r * kColumns + c)];
        pins().drive(kRowPins[r], closed ? DeviceDrive::WeakHigh : DeviceDrive::None, this);
    }
    for (int c = 0; c < kColumns; ++c) {
        bool low = false;
        for (int r = 0; r < kRows && !low; ++r) {
            // Only a row the MCU actually drives low pulls the column down through a closed key.
            low = keys_[static_cast<unsigned>(r * kColumns + c)] && pins().mcuDrives(kRowPins[r]) &&
                  !pins().level(kRowPins[r]);
        }
        pins().drive(kColumnPins[c], low ? DeviceDrive::Low : DeviceDrive::None, this);
    }
}

}  // namespace vmcu::remote
