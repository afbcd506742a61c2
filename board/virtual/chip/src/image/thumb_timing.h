// The cycle model of the emulated Cortex-M4: what a straight run of Thumb-2 instructions costs, worked out
// once per translated block from its instructions.
//
// Per instruction, after the Cortex-M4 technical reference manual's timing table (section 3.3):
// - data processing, multiply, compare, IT, NOP, moves to and from special registers: 1 cycle;
// - a single load or store (LDR, STR and their byte, halfword and exclusive forms, VLDR, VSTR): 2 cycles;
// - a load or store of n registers (LDM, STM, PUSH, POP, LDRD, STRD, VLDM, VSTM, VPUSH, VPOP): 1 + n cycles;
// - a divide (SDIV, UDIV) 7 cycles, and VDIV and VSQRT 14 cycles: the middle of their ranges;
// - a branch that is always taken (B, BL, BX, BLX, POP or LDR into the PC): 2 cycles more to refill the
//   pipeline; a conditional branch or CBZ/CBNZ, 1 more: the manual's 1 to 3, counted as the mean of taken and
//   not taken, since the cost is settled before the block runs.
// Code fetched from flash adds the flash's wait states: with the ART accelerator's instruction cache and
// prefetch on (FLASH_ACR ICEN and PRFTEN, as the firmware sets them) a straight run streams from the prefetch
// buffer and costs nothing more; without them every 128-bit line fetched costs the configured wait states.
#pragma once
#include <cstdint>

namespace vmcu::image {

struct BlockCost {
    std::uint32_t instructions = 0;
    std::uint32_t cycles = 0;      // at zero wait states
    std::uint32_t flashLines = 0;  // 128-bit lines the block spans
    bool stores = false;           // writes memory (a loop with stores is never skipped as a poll)
    bool endsInSleep = false;      // its last instruction is WFI or WFE
};

// `code` holds the block's `size` bytes, starting at `address`.
BlockCost blockCost(const std::uint8_t* code, std::uint32_t size, std::uint32_t address);

}  // namespace vmcu::image
