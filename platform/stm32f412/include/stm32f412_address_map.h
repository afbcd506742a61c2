/* The STM32F412RE's address map: its memories and every register block with base address, size, clock gate
 * and interrupt lines (RM0402 section 2.2, the Cortex-M4 generic user guide section 4). Whatever reaches the
 * chip by address (the virtual MCU's bus for an emulated core) is routed from here. */
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "stm32f412.h"
#include "stm32f412_instances.h"

namespace stm32f412 {

struct MemoryRegion {
    const char* name;
    std::uint32_t base;
    std::uint32_t size;
    constexpr bool contains(std::uint32_t address) const { return address - base < size; }
};

inline constexpr MemoryRegion kFlash{"flash", 0x08000000u, 512u * 1024u};
// Booting from main flash, the flash also answers at address 0.
inline constexpr MemoryRegion kFlashAlias{"flash (boot alias)", 0x00000000u, 512u * 1024u};
inline constexpr MemoryRegion kSram{"SRAM", 0x20000000u, 256u * 1024u};
// System memory (boot loader), OTP, the device-ID words and the option bytes, read as a whole.
inline constexpr MemoryRegion kSystemArea{"system memory", 0x1FFF0000u, 0x10000u};
inline constexpr MemoryRegion kPeripherals{"peripherals", 0x40000000u, 0x80000u};  // APB1, APB2, AHB1
inline constexpr MemoryRegion kSramBitBand{"SRAM bit-band alias", 0x22000000u, 0x02000000u};
inline constexpr MemoryRegion kPeripheralBitBand{"peripheral bit-band alias", 0x42000000u, 0x02000000u};
inline constexpr MemoryRegion kSystemControlSpace{"system control space", 0xE000E000u, 0x1000u};

// Words of the system area that the firmware may read: the flash size in KiB (a halfword at FLASHSIZE_BASE)
// and the option bytes as an unprogrammed chip reads them (read protection level 0, no write protection).
inline constexpr std::uint16_t kFlashSizeKib = 512;
inline constexpr std::uint32_t kOptionBytesBase = 0x1FFFC000u;
inline constexpr std::uint16_t kOptionBytes[] = {0xAAEC, 0xFFFF, 0x0FFF, 0xFFFF};

inline constexpr int kNoIrq = -100;

struct RegisterBlock {
    const char* name;
    std::uint32_t base;
    std::uint32_t size;  // bytes
    ClockGate gate;
    int irqs[5];  // interrupt lines (IRQn_Type), kNoIrq past the last
    constexpr bool contains(std::uint32_t address) const { return address - base < size; }
};

namespace detail {
constexpr RegisterBlock block(const char* name, std::uint32_t base, std::size_t words, Bus bus, unsigned bit,
                              std::initializer_list<int> irqs) {
    RegisterBlock b{
        name, base, static_cast<std::uint32_t>(words * 4), {bus, static_cast<std::uint8_t>(bit)}, {}};
    std::size_t i = 0;
    for (int irq : irqs) b.irqs[i++] = irq;
    for (; i < 5; ++i) b.irqs[i] = kNoIrq;
    return b;
}
}  // namespace detail

#define STM32F412_MAP_ENTRY(name, type, base, bus, bit, irqs) \
    detail::block(#name, base, sizeof(type) / sizeof(reg32_t), Bus::bus, bit, {STM32F412_UNPAREN irqs}),
#define STM32F412_UNPAREN(...) __VA_ARGS__
inline constexpr RegisterBlock kRegisterBlocks[] = {STM32F412_REGISTER_BLOCKS(STM32F412_MAP_ENTRY)};
#undef STM32F412_MAP_ENTRY
#undef STM32F412_UNPAREN

// The register block at `address`, or null.
constexpr const RegisterBlock* registerBlockAt(std::uint32_t address) {
    for (const RegisterBlock& b : kRegisterBlocks)
        if (b.contains(address)) return &b;
    return nullptr;
}

}  // namespace stm32f412
