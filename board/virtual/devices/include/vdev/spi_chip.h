// What every serial memory chip on an SPI bus has in common: its connection (a bus and a chip-select line),
// chip-select framing, the byte count within a frame, and a log of the frames it saw (for tests and traces).
// The chip's own command decoding sits behind three hooks; the byte it returns while a MOSI byte comes in
// depends only on the bytes before it, as on the wire.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vdev/device.h"

namespace vdev {

class SpiChip : public vmcu::SpiDevice {
  public:
    SpiChip() = default;
    ~SpiChip() override { disconnect(); }
    SpiChip(const SpiChip&) = delete;
    SpiChip& operator=(const SpiChip&) = delete;

    // Wires the chip to `bus` with its active-low chip select on `chipSelect`.
    void connect(SpiBus& bus, Pin chipSelect);
    void disconnect();
    bool connected() const { return bus_ != nullptr; }

    // One chip-select frame: when it began, the bytes sent to the chip and the bytes it answered.
    struct Frame {
        Ticks at = 0;
        std::vector<std::uint8_t> mosi;
        std::vector<std::uint8_t> miso;
    };

    void select(bool selected) final;
    std::uint8_t exchange(std::uint8_t mosi) final;
    bool selected() const { return selected_; }

    // Frame log, off by default.
    void recordFrames(bool on) { recording_ = on; }
    const std::vector<Frame>& frames() const { return frames_; }
    void clearFrames() { frames_.clear(); }

  protected:
    // A new frame begins (chip select went low).
    virtual void beginFrame() = 0;
    // Byte `position` of the frame (0 is the command); returns what the chip drives on MISO meanwhile.
    virtual std::uint8_t onByte(std::size_t position, std::uint8_t mosi) = 0;
    // Chip select went high after `length` whole bytes.
    virtual void endFrame(std::size_t length) = 0;
    // Forgets a frame in progress without executing it (the supply went away).
    void abandonFrame() { selected_ = false; }

  private:
    SpiBus* bus_ = nullptr;
    bool selected_ = false;
    std::size_t position_ = 0;
    bool recording_ = false;
    std::vector<Frame> frames_;
};

}  // namespace vdev
