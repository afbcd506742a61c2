// Helpers for driving the memory chip models directly with chip-select frames.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "vmcu/cpu.h"
#include "vmcu/spi_device.h"

namespace storage_test {

using Bytes = std::vector<std::uint8_t>;

// One chip-select frame: sends `mosi`, then `readCount` bytes of 0xFF; returns everything clocked in.
inline Bytes frame(vmcu::SpiDevice& chip, const Bytes& mosi, std::size_t readCount = 0) {
    Bytes miso;
    chip.select(true);
    for (std::uint8_t b : mosi) miso.push_back(chip.exchange(b));
    for (std::size_t i = 0; i < readCount; ++i) miso.push_back(chip.exchange(0xFF));
    chip.select(false);
    return miso;
}

// The bytes a frame read back after its command part.
inline Bytes tail(const Bytes& miso, std::size_t skip) {
    return Bytes(miso.begin() + static_cast<long>(skip), miso.end());
}

// Moves virtual time on (the chip models compute their state from it).
inline void advance(vmcu::Ticks dt) {
    vmcu::g_clock.now += dt;
}

inline std::string tempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/t60_storage_" + std::to_string(::getpid()) + "_" + name;
}

}  // namespace storage_test
