/*
 * Frames the traffic of a chip on an SPI bus: select() opens and closes a frame, and exchange()
 * passes each byte with its position to onByte().
 */
#include "vdev/spi_chip.h"

namespace vdev {

void SpiChip::connect(SpiBus& bus, Pin chipSelect) {
    disconnect();
    bus_ = &bus;
    bus.attach(*this, chipSelect);
}

void SpiChip::disconnect() {
    if (bus_) bus_->detach(*this);
    bus_ = nullptr;
}

void SpiChip::select(bool selected) {
    // A repeated level must not restart the frame.
    if (selected == selected_) return;
    selected_ = selected;
    if (selected) {
        position_ = 0;
        if (recording_) frames_.push_back(Frame{now(), {}, {}});
        beginFrame();
    } else {
        // The position now equals the number of bytes exchanged.
        endFrame(position_);
    }
}

std::uint8_t SpiChip::exchange(std::uint8_t mosi) {
    if (!selected_) return 0xFF;  // not driving MISO: the pull-up reads high
    std::uint8_t miso = onByte(position_++, mosi);
    if (recording_ && !frames_.empty()) {
        frames_.back().mosi.push_back(mosi);
        frames_.back().miso.push_back(miso);
    }
    return miso;
}

}  // namespace vdev
