#include "thumb_timing.h"

namespace vmcu::image {

namespace {

unsigned popcount(unsigned v) {
    return static_cast<unsigned>(__builtin_popcount(v));
}

bool isWide(std::uint16_t first) {
    const unsigned top = first >> 11;
    return top == 0x1D || top == 0x1E || top == 0x1F;
}

struct Cost {
    std::uint32_t cycles = 1;
    bool store = false;
    bool sleep = false;
};

Cost narrow(std::uint16_t op) {
    Cost c;
    if ((op & 0xF000) == 0x5000 || (op & 0xE000) == 0x6000 || (op & 0xF000) == 0x8000 ||
        (op & 0xF000) == 0x9000) {
        // LDR/STR (register, immediate, halfword, SP-relative); bit 11 set is a load, except in the register
        // form, where opB selects.
        c.cycles = 2;
        const bool registerForm = (op & 0xF000) == 0x5000;
        c.store = registerForm ? ((op >> 9) & 7) <= 2 : !(op & 0x0800);
    } else if ((op & 0xF800) == 0x4800) {
        c.cycles = 2;  // LDR literal
    } else if ((op & 0xF600) == 0xB400) {
        // PUSH (bit 11 clear) or POP; bit 8 adds LR or PC.
        const unsigned n = popcount((op & 0x1FF));
        c.cycles = 1 + n;
        c.store = !(op & 0x0800);
        if ((op & 0x0900) == 0x0900) c.cycles += 2;  // POP {..., pc}
    } else if ((op & 0xF000) == 0xC000) {
        c.cycles = 1 + popcount((op & 0xFF));  // LDM/STM
        c.store = !(op & 0x0800);
    } else if ((op & 0xF000) == 0xD000 && (op & 0x0E00) != 0x0E00) {
        c.cycles = 2;  // B<cond>
    } else if ((op & 0xF800) == 0xE000) {
        c.cycles = 3;  // B
    } else if ((op & 0xFF00) == 0x4700) {
        c.cycles = 3;  // BX, BLX
    } else if ((op & 0xF500) == 0xB100) {
        c.cycles = 2;  // CBZ, CBNZ
    } else if (op == 0xBF30 || op == 0xBF20) {
        c.sleep = true;  // WFI, WFE
    } else if ((op & 0xFF87) == 0x4687) {
        c.cycles = 3;  // MOV pc, Rm
    }
    return c;
}

Cost wide(std::uint16_t hi, std::uint16_t lo) {
    Cost c;
    if ((hi & 0xF800) == 0xF000 && (lo & 0x8000)) {
        // Branches and miscellaneous control: B, BL (always taken), B<cond>, MSR/MRS, hints.
        if ((lo & 0x5000) == 0x1000 || (lo & 0x5000) == 0x5000 || (lo & 0x5000) == 0x4000) {
            c.cycles = 3;  // B.W, BL, BLX
        } else if ((hi & 0x0380) != 0x0380) {
            c.cycles = 2;  // B<cond>.W
        } else if (hi == 0xF3AF && (lo & 0xFF) == 0x03) {
            c.sleep = true;  // WFI.W
        }
    } else if ((hi & 0xFE00) == 0xF800) {
        // Single loads and stores; bit 4 of the first halfword set is a load (preloads are loads too).
        c.cycles = 2;
        c.store = !(hi & 0x0010);
        if ((hi & 0x0010) && ((lo >> 12) & 0xF) == 0xF && (hi & 0x0F70) == 0x0050) c.cycles = 4;  // LDR pc
    } else if ((hi & 0xFE40) == 0xE840) {
        // LDRD/STRD, exclusives, table branches.
        c.cycles = 3;
        c.store = !(hi & 0x0010);
        if ((hi & 0xFFF0) == 0xE8D0 && (lo & 0xFFE0) == 0xF000) c.cycles = 4, c.store = false;  // TBB/TBH
    } else if ((hi & 0xFE40) == 0xE800) {
        // LDM/STM (and PUSH.W/POP.W).
        c.cycles = 1 + popcount((lo & 0xFFFF & ~0x2000u));
        c.store = !(hi & 0x0010);
        if ((hi & 0x0010) && (lo & 0x8000)) c.cycles += 2;
    } else if ((hi & 0xEE00) == 0xEC00 && (hi & 0xFFE0) != 0xEC40) {
        // Floating-point loads and stores: VLDR/VSTR (single), VLDM/VSTM/VPUSH/VPOP (imm8 words).
        const bool single = (hi & 0x0120) == 0x0100;
        c.cycles = single ? 2 : 1 + (lo & 0xFF);
        c.store = !(hi & 0x0010);
    } else if ((hi & 0xFFD0) == 0xFB90 && (lo & 0x00F0) == 0x00F0) {
        c.cycles = 7;  // SDIV, UDIV
    } else if ((hi & 0xEFB0) == 0xEE80 && (lo & 0x0E50) == 0x0A00) {
        c.cycles = 14;  // VDIV
    } else if ((hi & 0xEFBF) == 0xEEB1 && (lo & 0x0ED0) == 0x0AC0) {
        c.cycles = 14;  // VSQRT
    }
    return c;
}

}  // namespace

BlockCost blockCost(const std::uint8_t* code, std::uint32_t size, std::uint32_t address) {
    BlockCost b;
    std::uint32_t i = 0;
    while (i + 2 <= size) {
        const std::uint16_t first = static_cast<std::uint16_t>(code[i] | code[i + 1] << 8);
        Cost c;
        if (isWide(first) && i + 4 <= size) {
            const std::uint16_t second = static_cast<std::uint16_t>(code[i + 2] | code[i + 3] << 8);
            c = wide(first, second);
            i += 4;
        } else {
            c = narrow(first);
            i += 2;
        }
        ++b.instructions;
        b.cycles += c.cycles;
        b.stores = b.stores || c.store;
        b.endsInSleep = c.sleep;
    }
    b.flashLines = size ? (address + size - 1) / 16 - address / 16 + 1 : 0;
    return b;
}

}  // namespace vmcu::image
