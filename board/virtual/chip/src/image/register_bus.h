// The bus between a core that reaches the chip by address and the register models: byte, halfword and word
// loads and stores and the peripheral bit-band alias, routed through the chip's address map to the same
// register objects the native build's peripheral library uses.
#pragma once
#include <cstdint>

namespace vmcu::image {

class RegisterBus {
  public:
    RegisterBus();
    // False where no register block covers `address` (the chip answers with a bus fault).
    bool read(std::uint32_t address, unsigned size, std::uint32_t& value);
    bool write(std::uint32_t address, unsigned size, std::uint32_t value);
    // A word of the peripheral bit-band alias region (0x42000000): one bit of the register it stands for.
    bool readBit(std::uint32_t aliasAddress, std::uint32_t& value);
    bool writeBit(std::uint32_t aliasAddress, std::uint32_t value);
    // The register block that holds `address`, by name, or null.
    static const char* blockName(std::uint32_t address);

  private:
    struct Found;
    bool find(std::uint32_t address, Found& out);
    int last_ = 0;  // the block of the last access: accesses come in runs
};

}  // namespace vmcu::image
