// The flashable firmware image (an arm-none-eabi ELF file) run by an emulated Cortex-M4 core on the same
// chip models as the native build: instead of calling the firmware's functions, the virtual MCU executes the
// image's instructions, and every load and store to a peripheral or core-block address goes through the
// chip's address map to the register models.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vmcu/time.h"

namespace vmcu {

class FirmwareImage {
  public:
    struct Symbol {
        std::uint32_t address = 0;  // without the Thumb bit
        std::uint32_t size = 0;
    };

    // Reads an ELF image for the chip: a 32-bit little-endian ARM executable whose loadable contents lie in
    // the flash. Null, with the reason in `error`, when it is not one.
    static std::unique_ptr<FirmwareImage> load(const std::string& path, std::string& error);

    const std::string& path() const { return path_; }
    // The flash as the image programs it: erased (0xFF) wherever the image puts nothing.
    const std::vector<std::uint8_t>& flash() const { return flash_; }
    // A function or object of the image by its (mangled) name.
    std::optional<Symbol> symbol(const std::string& name) const;

  private:
    std::string path_;
    std::vector<std::uint8_t> flash_;
    std::map<std::string, Symbol> symbols_;
};

// What the emulated core has done in the current boot.
struct EmulatedCoreStats {
    std::uint64_t instructions = 0;
    std::uint64_t blocks = 0;       // translated blocks run
    std::uint64_t cycles = 0;       // core cycles charged
    std::uint64_t busAccesses = 0;  // loads and stores that reached a register model
    std::uint64_t pollSkips = 0;    // times a polling loop's passes were skipped
    Ticks sleptTicks = 0;           // virtual time spent in WFI
};
EmulatedCoreStats emulatedCoreStats();

// Cycles the emulated core spends in one function of the image, call by call: from its first instruction to
// the return to its caller, with whatever interrupts it in between (as a cycle counter on the chip would see
// it). Set before the boot runs.
struct FunctionProfile {
    std::string name;
    std::uint32_t address = 0;
    std::uint64_t calls = 0;
    std::uint64_t cycles = 0;     // all calls together
    std::uint64_t maxCycles = 0;  // the longest call
};
void profileFunction(const std::string& name, std::uint32_t address);
const std::vector<FunctionProfile>& functionProfiles();
// One line a profiled function and one for the core, for the board log at the end of a boot.
std::vector<std::string> emulatedCoreReport();

// Runs `image` on the emulated core of this boot; Mcu::run(image) calls it on the firmware's context. It
// never returns: the boot ends with Mcu::stop.
[[noreturn]] void runEmulatedCore(const FirmwareImage& image);

}  // namespace vmcu
