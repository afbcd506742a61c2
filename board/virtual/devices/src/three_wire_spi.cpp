/*
 * Turns clock, data and select pin changes into whole bytes for a target, over one data line used
 * in both directions. Bits are sampled on rising clock edges and driven on falling ones; after
 * each byte the target either answers, and the line is driven, or leaves it to the MCU.
 */
#include "vdev/three_wire_spi.h"

namespace vdev {

ThreeWireSpi::ThreeWireSpi(Pin clock, Pin data, Pin select, ThreeWireTarget& target)
    : clock_(clock), data_(data), select_(select), target_(target) {}

ThreeWireSpi::~ThreeWireSpi() {
    detach();
}

void ThreeWireSpi::attach() {
    if (attached_) return;
    attached_ = true;
    pins().watch(clock_, *this);
    pins().watch(select_, *this);
    // Select is active low; a pin already low starts a frame at once.
    selected_ = !pins().level(select_);
    if (selected_) target_.select(true);
}

void ThreeWireSpi::detach() {
    if (!attached_) return;
    attached_ = false;
    pins().unwatch(clock_, *this);
    pins().unwatch(select_, *this);
    release();
}

void ThreeWireSpi::pinChanged(Pin pin, bool level, Ticks) {
    if (pin == select_) {
        const bool selected = !level;
        if (selected == selected_) return;
        selected_ = selected;
        // The bits of an unfinished byte are dropped.
        bits_ = 0;
        byteDone_ = false;
        shift_ = 0;
        release();
        target_.select(selected);
    } else if (pin == clock_ && selected_) {
        clockEdge(level);
    }
}

void ThreeWireSpi::clockEdge(bool rising) {
    if (rising) {
        // While answering, shift_ keeps the outgoing byte intact for answered().
        if (!answering_) shift_ = static_cast<std::uint8_t>((shift_ << 1) | (pins().level(data_) ? 1 : 0));
        if (++bits_ < 8) return;
        bits_ = 0;
        byteDone_ = true;
        if (answering_)
            target_.answered(shift_);
        else
            target_.written(shift_);
        return;
    }
    if (byteDone_) {
        // The falling edge after a whole byte: the target decides who owns the next one.
        byteDone_ = false;
        shift_ = 0;
        std::optional<std::uint8_t> answer = target_.answer();
        answering_ = answer.has_value();
        if (!answering_) {
            release();
            return;
        }
        shift_ = *answer;
    }
    if (answering_) driveBit();
}

void ThreeWireSpi::driveBit() {
    // bits_ counts the clocked bits, so 0 picks bit 7, the highest.
    const bool bit = (shift_ >> (7 - bits_)) & 1u;
    pins().drive(data_, bit ? DeviceDrive::High : DeviceDrive::Low, this);
}

void ThreeWireSpi::release() {
    if (answering_) pins().drive(data_, DeviceDrive::None, this);
    answering_ = false;
}

}  // namespace vdev
