#include "register_bus.h"

#include <array>
#include <utility>

#include "stm32f412_address_map.h"
#include "vmcu/reg.h"

namespace vmcu::image {

namespace {

// The register objects of each block, in the order of the address map.
#define VMCU_BLOCK_REGISTERS(name, type, base, bus, bit, irqs) \
    reinterpret_cast<Reg32*>(&registerBlock<type, base>),
Reg32* const kBlockRegisters[] = {STM32F412_REGISTER_BLOCKS(VMCU_BLOCK_REGISTERS)};
#undef VMCU_BLOCK_REGISTERS

constexpr int kBlockCount = static_cast<int>(std::size(stm32f412::kRegisterBlocks));
static_assert(std::size(kBlockRegisters) == std::size(stm32f412::kRegisterBlocks));

// A block that an earlier one overlaps (the NVIC's range runs over the SCB's up to STIR) answers only where
// no earlier block does, so it is never taken from the last-access cache: an SCB access after an NVIC one
// would land in the NVIC's reserved words and be lost.
constexpr bool overlappedByAnEarlierBlock(int i) {
    const auto& blocks = stm32f412::kRegisterBlocks;
    for (int j = 0; j < i; ++j)
        if (blocks[j].base < blocks[i].base + blocks[i].size &&
            blocks[i].base < blocks[j].base + blocks[j].size)
            return true;
    return false;
}

template <std::size_t... I>
constexpr std::array<bool, sizeof...(I)> overlapTable(std::index_sequence<I...>) {
    return {overlappedByAnEarlierBlock(static_cast<int>(I))...};
}
constexpr auto kOverlapped = overlapTable(std::make_index_sequence<kBlockCount>());

std::uint32_t readRegister(Reg32& reg) {
    return reg.owner() ? reg.owner()->onRead(reg.index(), reg) : reg.value;
}

void writeRegister(Reg32& reg, std::uint32_t value) {
    if (reg.owner())
        reg.owner()->onWrite(reg.index(), reg, value);
    else
        reg.value = value;
}

}  // namespace

struct RegisterBus::Found {
    Reg32* reg;
    unsigned shift;  // bit position of the access within the word
};

RegisterBus::RegisterBus() = default;

bool RegisterBus::find(std::uint32_t address, Found& out) {
    const auto& blocks = stm32f412::kRegisterBlocks;
    if (!blocks[last_].contains(address) || kOverlapped[last_]) {
        int i = 0;
        while (i < kBlockCount && !blocks[i].contains(address)) ++i;
        if (i == kBlockCount) return false;
        last_ = i;
    }
    const std::uint32_t offset = address - blocks[last_].base;
    out.reg = kBlockRegisters[last_] + offset / 4;
    out.shift = (offset & 3u) * 8;
    return true;
}

bool RegisterBus::read(std::uint32_t address, unsigned size, std::uint32_t& value) {
    Found f{};
    if (!find(address, f)) return false;
    const std::uint32_t word = readRegister(*f.reg);
    value = size >= 4 ? word : (word >> f.shift) & ((1u << (8 * size)) - 1u);
    return true;
}

bool RegisterBus::write(std::uint32_t address, unsigned size, std::uint32_t value) {
    Found f{};
    if (!find(address, f)) return false;
    if (size >= 4) {
        writeRegister(*f.reg, value);
    } else {
        // A narrow store replaces its lanes of the stored word and leaves the others as they stand
        // (write-only registers store nothing, so a store to the upper half of BSRR resets pins and sets
        // none).
        const std::uint32_t mask = ((1u << (8 * size)) - 1u) << f.shift;
        writeRegister(*f.reg, (f.reg->value & ~mask) | ((value << f.shift) & mask));
    }
    return true;
}

bool RegisterBus::readBit(std::uint32_t aliasAddress, std::uint32_t& value) {
    const std::uint32_t offset = aliasAddress - stm32f412::kPeripheralBitBand.base;
    std::uint32_t word = 0;
    if (!read(stm32f412::kPeripherals.base + (offset / 32 & ~3u), 4, word)) return false;
    value = (word >> (offset / 4 % 32)) & 1u;
    return true;
}

bool RegisterBus::writeBit(std::uint32_t aliasAddress, std::uint32_t value) {
    const std::uint32_t offset = aliasAddress - stm32f412::kPeripheralBitBand.base;
    Found f{};
    if (!find(stm32f412::kPeripherals.base + (offset / 32 & ~3u), f)) return false;
    const unsigned bit = offset / 4 % 32;
    if (f.reg->owner())
        f.reg->owner()->onBitWrite(f.reg->index(), *f.reg, bit, value & 1u);
    else
        f.reg->value = (value & 1u) ? (f.reg->value | 1u << bit) : (f.reg->value & ~(1u << bit));
    return true;
}

const char* RegisterBus::blockName(std::uint32_t address) {
    const auto* b = stm32f412::registerBlockAt(address);
    return b ? b->name : nullptr;
}

}  // namespace vmcu::image
