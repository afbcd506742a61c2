// A 25-series serial FRAM of 1 KiB, decoded from the byte stream the chip sees.
//
// Command set: 06 write enable, 04 write disable, 05 read status, 01 write status, 03 read, 02 write; two
// address bytes follow read and write, of which the bits above the array size are ignored, and the address
// wraps at the end of the array. Writes take effect byte by byte as they are clocked in, with no busy time,
// if the write-enable latch (WEL) was set; WEL is cleared by 04 and at the end of every write or status
// write. Status register: bit 1 WEL, bits 2..3 block protect (top quarter, top half, all), bit 7 WPEN (no
// write- protect pin is wired, so it has no effect). Anything else is ignored.
//
// Persistence: the array lives in the image file (or anonymous shared memory); the latch and the status
// register live in a shared page, so they survive a reset of the MCU but not the run.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "vdev/shared_memory.h"
#include "vdev/spi_chip.h"

namespace vdev {

class Fram final : public SpiChip {
  public:
    static constexpr std::uint32_t kSize = 1024;

    // The chip with its array in the image file `path` (created as 0xFF when missing); an empty path keeps
    // the array in memory for this run only. On failure returns null and `error` names the file.
    static std::unique_ptr<Fram> open(const std::string& path, std::string& error);
    ~Fram() override;

    std::uint8_t* data() { return array_.data(); }
    const std::uint8_t* data() const { return array_.data(); }
    // The supply of the chip (the board's battery).
    void supply(bool on);
    bool powered() const { return state().powered; }
    std::uint8_t status() const;

  private:
    struct State {
        bool powered;
        bool wel;
        std::uint8_t statusBits;  // BP0, BP1, WPEN as last written
    };

    Fram(SharedMemory array, SharedMemory state);
    State& state() const { return state_.as<State>(); }
    bool writable(std::uint32_t address) const;

    void beginFrame() override;
    std::uint8_t onByte(std::size_t position, std::uint8_t mosi) override;
    void endFrame(std::size_t length) override;

    SharedMemory array_;
    SharedMemory state_;

    std::uint8_t command_ = 0;
    bool ignored_ = false;
    bool writing_ = false;
    std::uint32_t address_ = 0;
    std::uint8_t newStatus_ = 0;
};

}  // namespace vdev
