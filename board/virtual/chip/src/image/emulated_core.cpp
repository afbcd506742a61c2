// The emulated Cortex-M4 core: the firmware image's instructions run in the unicorn instruction-set emulator,
// on the virtual MCU's clock, events, exception controller and register models.
//
// - Memory: the flash (with its boot alias at 0) and the SRAM are plain memory of the emulator; peripherals,
//   the system control space, the bit-band aliases and the system area are routed here, to the register bus.
// - Time: each translated block is charged its cycles (thumb_timing.h) before it runs, and that moment is an
//   instruction boundary: due events run and a deliverable exception is taken there. WFI and WFE sleep until
//   the next event.
// - Exceptions are taken as the core takes them: the frame (basic, or extended when CONTROL.FPCA is set; the
//   floating-point part is written at once rather than lazily, which leaves the same memory and registers
//   behind), EXC_RETURN in LR, the vector read through VTOR, MSP in handler mode; the return pops the frame
//   and restores mode and stack. Faults enter the image's own handlers, escalated to HardFault as the core
//   escalates them; a fault in HardFault locks the core up, which ends the boot.
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "register_bus.h"
#include "stm32f412_address_map.h"
#include "thumb_timing.h"
#include "vmcu/cpu.h"
#include "vmcu/exceptions.h"
#include "vmcu/image.h"
#include "vmcu/mcu.h"
#include "vmcu/poll.h"
#include "vmcu/reg.h"

namespace vmcu {

namespace {

using image::BlockCost;
using image::RegisterBus;

constexpr std::uint32_t kFpca = 1u << 2;
constexpr std::uint32_t kSpsel = 1u << 1;
constexpr std::uint32_t kThumb = 1u << 24;
constexpr std::uint32_t kFrameAligned = 1u << 9;  // xPSR bit 9 in a frame: one padding word above it

// SCB fault status bits (CFSR, HFSR) and the enables of the configurable faults (SHCSR).
constexpr std::uint32_t kCfsrPreciseBusError = 1u << 9;
constexpr std::uint32_t kCfsrBusAddressValid = 1u << 15;
constexpr std::uint32_t kCfsrUndefined = 1u << 16;
constexpr std::uint32_t kCfsrInvalidState = 1u << 17;
constexpr std::uint32_t kCfsrInvalidPc = 1u << 18;
constexpr std::uint32_t kCfsrNoCoprocessor = 1u << 19;
constexpr std::uint32_t kHfsrForced = 1u << 30;
constexpr std::uint32_t kShcsrBusFaultEnabled = 1u << 17;
constexpr std::uint32_t kShcsrUsageFaultEnabled = 1u << 18;

// The emulator's exception numbers (the interrupt hook's argument).
constexpr std::uint32_t kExcpUndefined = 1;
constexpr std::uint32_t kExcpSupervisorCall = 2;
constexpr std::uint32_t kExcpPrefetchAbort = 3;
constexpr std::uint32_t kExcpDataAbort = 4;
constexpr std::uint32_t kExcpExceptionExit = 8;
constexpr std::uint32_t kExcpNoCoprocessor = 17;
constexpr std::uint32_t kExcpInvalidState = 18;

// Passes of a polling loop seen before the watcher compares two of them.
constexpr unsigned kPollPassesBeforeLook = 64;

const int kFrameRegisters[8] = {UC_ARM_REG_R0,  UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3,
                                UC_ARM_REG_R12, UC_ARM_REG_LR, UC_ARM_REG_PC, UC_ARM_REG_XPSR};

EmulatedCoreStats g_stats;

// Calls of profiled functions under way: where each returns to, and the cycle count at its entry.
struct OpenCall {
    std::size_t profile;
    std::uint32_t returnAddress;
    std::uint32_t stackPointer;
    std::uint64_t startCycles;
};

std::vector<FunctionProfile>& profiles() {
    static std::vector<FunctionProfile> p;
    return p;
}

class EmulatedCore final : public ExceptionEntry {
  public:
    explicit EmulatedCore(const FirmwareImage& image);
    ~EmulatedCore() override;
    [[noreturn]] void run();
    void enter(int exception) override;

  private:
    // Hooks.
    static void onBlock(uc_engine*, std::uint64_t address, std::uint32_t size, void* self);
    static void onInterrupt(uc_engine*, std::uint32_t number, void* self);
    static bool onUnmapped(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t value,
                           void* self);
    static std::uint64_t onPeripheralRead(uc_engine*, std::uint64_t offset, unsigned size, void* self);
    static void onPeripheralWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value,
                                  void* self);
    static std::uint64_t onScsRead(uc_engine*, std::uint64_t offset, unsigned size, void* self);
    static void onScsWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value, void* self);
    static std::uint64_t onBitBandRead(uc_engine*, std::uint64_t offset, unsigned size, void* self);
    static void onBitBandWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value,
                               void* self);
    static std::uint64_t onSramBitBandRead(uc_engine*, std::uint64_t offset, unsigned size, void* self);
    static void onSramBitBandWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value,
                                   void* self);
    static std::uint64_t onSystemRead(uc_engine*, std::uint64_t offset, unsigned size, void* self);
    static void onSystemWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value,
                              void* self);

    void block(std::uint32_t address, std::uint32_t size);
    const BlockCost& costOf(std::uint32_t address, std::uint32_t size);
    void charge(std::uint64_t cycles);
    void syncMasks();
    void watchPoll(std::uint32_t address, const BlockCost& cost);
    void profile(std::uint32_t address);
    void busRead(std::uint32_t address, unsigned size, std::uint32_t value);
    void busWrite(std::uint32_t address, unsigned size, std::uint32_t value, bool repeats);
    void beforeBusAccess();

    std::uint32_t reg(int id);
    void setReg(int id, std::uint32_t value);
    std::uint32_t word(std::uint32_t address);

    void exceptionReturn(std::uint32_t excReturn);
    void supervisorCall();
    // A synchronous fault: taken now as `fault` (UsageFault, BusFault) if enabled and allowed, else
    // HardFault.
    void fault(int fault, std::uint32_t cfsrBits);
    std::uint32_t faultingPc();
    static const char* faultCause(std::uint32_t cfsrBits);
    void takeNow(int exception);
    [[noreturn]] void lockUp(const std::string& why);
    void unmapped(std::uint32_t address, bool write);
    void sleep();

    uc_engine* uc_ = nullptr;
    std::vector<std::uint8_t> flash_;
    std::vector<std::uint8_t> sram_;
    RegisterBus bus_;
    // Costs of the blocks seen so far: direct-mapped by start address (blocks start on halfwords), the
    // block's size kept with it, since one address may start blocks of different lengths.
    struct CostSlot {
        std::uint32_t address = 0;
        std::uint32_t size = 0;
        BlockCost cost;
    };
    static constexpr std::size_t kCostSlots = 1u << 16;
    std::vector<CostSlot> costs_ = std::vector<CostSlot>(kCostSlots);
    std::set<std::uint32_t> reportedAddresses_;
    // Cycles to virtual time below 100 MHz: ticks per cycle in 16.16 fixed point, and the fraction carried.
    std::uint64_t fraction_ = 0;
    // The fault a bus access raised, taken at the next instruction boundary (bus faults on stores are
    // imprecise on the chip as well).
    bool busFaultPending_ = false;
    // The block about to run while the block hook serves the deadline (kNoBoundary elsewhere, where the
    // emulator's PC is exact).
    static constexpr std::uint64_t kNoBoundary = ~std::uint64_t{0};
    std::uint64_t boundary_ = kNoBoundary;

    // The poll watcher: a block that branches to itself, stores nothing, reads the same register values pass
    // after pass and leaves the core registers as they were changes nothing until the next event, so the
    // passes up to it are charged without being run.
    struct Poll {
        std::uint32_t block = 0;
        unsigned passes = 0;
        bool looking = false;
        bool spoilt = false;
        std::uint32_t registers[17] = {};
        std::uint32_t reads[8] = {};
        unsigned readCount = 0;
        unsigned compared = 0;
        std::uint64_t passCycles = 0;
    } poll_;

    std::vector<OpenCall> openCalls_;
};

EmulatedCore* g_core = nullptr;

void check(uc_err err, const char* what) {
    if (err == UC_ERR_OK) return;
    std::fprintf(stderr, "emulated core: %s: %s\n", what, uc_strerror(err));
    std::abort();
}

EmulatedCore::EmulatedCore(const FirmwareImage& image)
    : flash_(image.flash()), sram_(stm32f412::kSram.size, 0) {
    check(uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc_), "open");
    check(uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M4), "CPU model");
    using namespace stm32f412;
    check(uc_mem_map_ptr(uc_, kFlash.base, kFlash.size, UC_PROT_READ | UC_PROT_EXEC, flash_.data()), "flash");
    check(uc_mem_map_ptr(uc_, kFlashAlias.base, kFlashAlias.size, UC_PROT_READ | UC_PROT_EXEC, flash_.data()),
          "flash alias");
    check(uc_mem_map_ptr(uc_, kSram.base, kSram.size, UC_PROT_ALL, sram_.data()), "SRAM");
    check(uc_mmio_map(uc_, kPeripherals.base, kPeripherals.size, onPeripheralRead, this, onPeripheralWrite,
                      this),
          "peripherals");
    check(uc_mmio_map(uc_, kSystemControlSpace.base, kSystemControlSpace.size, onScsRead, this, onScsWrite,
                      this),
          "system control space");
    check(uc_mmio_map(uc_, kPeripheralBitBand.base, kPeripheralBitBand.size, onBitBandRead, this,
                      onBitBandWrite, this),
          "peripheral bit-band");
    check(uc_mmio_map(uc_, kSramBitBand.base, kSramBitBand.size, onSramBitBandRead, this, onSramBitBandWrite,
                      this),
          "SRAM bit-band");
    check(uc_mmio_map(uc_, kSystemArea.base, kSystemArea.size, onSystemRead, this, onSystemWrite, this),
          "system memory");
    uc_hook hook;
    check(uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&onBlock), this, 1, 0),
          "block hook");
    check(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&onInterrupt), this, 1, 0),
          "interrupt hook");
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_UNMAPPED | UC_HOOK_MEM_PROT,
                      reinterpret_cast<void*>(&onUnmapped), this, 1, 0),
          "unmapped hook");
}

EmulatedCore::~EmulatedCore() {
    if (uc_) uc_close(uc_);
}

std::uint32_t EmulatedCore::reg(int id) {
    std::uint32_t v = 0;
    uc_reg_read(uc_, id, &v);
    return v;
}

void EmulatedCore::setReg(int id, std::uint32_t value) {
    uc_reg_write(uc_, id, &value);
}

std::uint32_t EmulatedCore::word(std::uint32_t address) {
    std::uint32_t v = 0;
    if (uc_mem_read(uc_, address, &v, 4) != UC_ERR_OK) lockUp("stacking at an address outside the SRAM");
    return v;
}

void EmulatedCore::run() {
    g_core = this;
    g_stats = {};
    setPollAcceleration(
        false);  // the native build's watcher looks at register objects; this core has its own
    exceptions().setEntry(this);
    // Reset: the main stack pointer and the reset vector from the table at address 0.
    setReg(UC_ARM_REG_MSP, word(0));
    std::uint32_t pc = word(4);
    for (;;) {
        const uc_err err = uc_emu_start(uc_, pc | 1u, 0xFFFFFFFFu, 0, 0);
        pc = reg(UC_ARM_REG_PC);
        if (err == UC_ERR_READ_UNMAPPED || err == UC_ERR_WRITE_UNMAPPED || err == UC_ERR_FETCH_UNMAPPED ||
            err == UC_ERR_READ_PROT || err == UC_ERR_WRITE_PROT || err == UC_ERR_FETCH_PROT) {
            // The access was reported by the hook; the fault is precise: the instruction did not complete.
            fault(kBusFault, kCfsrPreciseBusError | kCfsrBusAddressValid);
        } else if (err == UC_ERR_INSN_INVALID) {
            fault(kUsageFault, kCfsrUndefined);
        } else if (err != UC_ERR_OK) {
            lockUp(std::string("the emulator stopped: ") + uc_strerror(err));
        } else if (busFaultPending_) {
            busFaultPending_ = false;
            fault(kBusFault, kCfsrPreciseBusError | kCfsrBusAddressValid);
        } else {
            // The emulator stops by itself only at WFI and WFE (the core halts).
            sleep();
        }
        pc = reg(UC_ARM_REG_PC);
    }
}

void EmulatedCore::sleep() {
    const Ticks before = now();
    syncMasks();
    waitForInterrupt();  // returns with the waking exception entered
    g_stats.sleptTicks += now() - before;
}

const BlockCost& EmulatedCore::costOf(std::uint32_t address, std::uint32_t size) {
    CostSlot& slot = costs_[(address >> 1) & (kCostSlots - 1)];
    if (slot.address == address && slot.size == size) return slot.cost;
    std::vector<std::uint8_t> code(size);
    uc_mem_read(uc_, address, code.data(), size);
    slot = {address, size, image::blockCost(code.data(), size, address)};
    return slot.cost;
}

void EmulatedCore::charge(std::uint64_t cycles) {
    g_stats.cycles += cycles;
    const std::uint32_t hz = coreClockHz();
    if (hz == kTicksPerSecond) {
        g_clock.now += cycles;
        return;
    }
    // Below 100 MHz a cycle is more than a tick; the remainder carries over, so no time is lost.
    fraction_ += cycles * kTicksPerSecond;
    g_clock.now += fraction_ / hz;
    fraction_ %= hz;
}

void EmulatedCore::syncMasks() {
    ExceptionController& ex = exceptions();
    const bool primask = reg(UC_ARM_REG_PRIMASK) & 1u;
    const auto basepri = static_cast<std::uint8_t>(reg(UC_ARM_REG_BASEPRI));
    if (primask != ex.primask()) ex.setPrimask(primask);
    if (basepri != ex.basepri()) ex.setBasepri(basepri);
}

void EmulatedCore::onBlock(uc_engine*, std::uint64_t address, std::uint32_t size, void* self) {
    static_cast<EmulatedCore*>(self)->block(static_cast<std::uint32_t>(address), size);
}

void EmulatedCore::block(std::uint32_t address, std::uint32_t size) {
    const BlockCost& cost = costOf(address, size);
    std::uint64_t cycles = cost.cycles;
    if (stm32f412::kFlash.contains(address) || stm32f412::kFlashAlias.contains(address)) {
        // Wait states of the flash, unless the accelerator streams the code (FLASH_ACR ICEN and PRFTEN).
        const std::uint32_t acr = registerBlock<FLASH_TypeDef, FLASH_R_BASE>.ACR.value;
        if ((acr & 0x300u) != 0x300u) cycles += std::uint64_t{acr & 0xFu} * cost.flashLines;
    }
    ++g_stats.blocks;
    g_stats.instructions += cost.instructions;
    if (!profiles().empty()) profile(address);
    watchPoll(address, cost);
    charge(cycles);
    // The controller learns the masks the firmware set by itself (CPSID, MSR BASEPRI) here. They matter while
    // something is pending, and whenever the deadline is served: its events may make an exception pending
    // that the masks hold back (a tick that falls due inside a critical section must wait for its end).
    if (g_clock.now >= g_clock.deadline || exceptions().anyPending()) syncMasks();
    if (g_clock.now >= g_clock.deadline) {
        // The emulator does not keep its PC up to date from block to block: an exception taken here returns
        // to this block.
        boundary_ = address;
        serviceDeadline();
        boundary_ = kNoBoundary;
    }
}

void EmulatedCore::profile(std::uint32_t address) {
    // A return: the block at the caller's return address, with the callee's frame gone from the stack.
    while (!openCalls_.empty() && openCalls_.back().returnAddress == address &&
           reg(UC_ARM_REG_SP) > openCalls_.back().stackPointer - 4) {
        const OpenCall& c = openCalls_.back();
        FunctionProfile& p = profiles()[c.profile];
        const std::uint64_t cycles = g_stats.cycles - c.startCycles;
        ++p.calls;
        p.cycles += cycles;
        p.maxCycles = std::max(p.maxCycles, cycles);
        openCalls_.pop_back();
    }
    for (std::size_t i = 0; i < profiles().size(); ++i)
        if (profiles()[i].address == address)
            openCalls_.push_back({i, reg(UC_ARM_REG_LR) & ~1u, reg(UC_ARM_REG_SP), g_stats.cycles});
}

void EmulatedCore::watchPoll(std::uint32_t address, const BlockCost& cost) {
    Poll& p = poll_;
    if (address != p.block || cost.stores) {
        p.block = address;
        p.passes = 0;
        p.looking = false;
        return;
    }
    if (p.looking) {
        // One whole pass seen since the look began: compare it with the one before.
        std::uint32_t regs[17];
        for (int r = 0; r < 13; ++r) regs[r] = reg(UC_ARM_REG_R0 + r);
        regs[13] = reg(UC_ARM_REG_SP);
        regs[14] = reg(UC_ARM_REG_LR);
        regs[15] = reg(UC_ARM_REG_XPSR);
        regs[16] = reg(UC_ARM_REG_FPSCR);
        const bool same =
            !p.spoilt && std::memcmp(regs, p.registers, sizeof regs) == 0 && p.compared == p.readCount;
        p.looking = false;
        p.passes = 0;
        const Ticks due = g_clock.due;
        const std::uint64_t passTicks =
            std::max<std::uint64_t>(1, cost.cycles * kTicksPerSecond / coreClockHz());
        if (same && due != kNever && due > g_clock.now + passTicks) {
            // Nothing the loop reads can change before the next event: go to one pass before it.
            const std::uint64_t skipped = (due - g_clock.now - 1) / passTicks - 1;
            if (skipped > 0) {
                g_clock.now += skipped * passTicks;
                g_stats.cycles += skipped * cost.cycles;
                g_stats.instructions += skipped * cost.instructions;
                ++g_stats.pollSkips;
            }
        }
        return;
    }
    if (++p.passes < kPollPassesBeforeLook) return;
    p.looking = true;
    p.spoilt = false;
    p.readCount = 0;
    p.compared = 0;
    for (int r = 0; r < 13; ++r) p.registers[r] = reg(UC_ARM_REG_R0 + r);
    p.registers[13] = reg(UC_ARM_REG_SP);
    p.registers[14] = reg(UC_ARM_REG_LR);
    p.registers[15] = reg(UC_ARM_REG_XPSR);
    p.registers[16] = reg(UC_ARM_REG_FPSCR);
}

// Register reads of a pass being looked at: the first pass records them, so a repeat is told by the values.
void EmulatedCore::busRead(std::uint32_t, unsigned, std::uint32_t value) {
    ++g_stats.busAccesses;
    Poll& p = poll_;
    if (!p.looking) return;
    if (p.readCount < std::size(p.reads)) {
        p.spoilt = p.spoilt || (p.readCount < p.compared && p.reads[p.readCount] != value);
        p.reads[p.readCount] = value;
    } else {
        p.spoilt = true;
    }
    ++p.readCount;
    p.compared = p.readCount;
}

void EmulatedCore::busWrite(std::uint32_t, unsigned, std::uint32_t, bool repeats) {
    ++g_stats.busAccesses;
    if (poll_.looking && !repeats) poll_.spoilt = true;
}

void EmulatedCore::beforeBusAccess() {
    // Blocks are charged before they run, so events due by then have run already, unless an access of this
    // block scheduled one for the very moment.
    runDueEvents();
}

std::uint64_t EmulatedCore::onPeripheralRead(uc_engine*, std::uint64_t offset, unsigned size, void* self) {
    auto* core = static_cast<EmulatedCore*>(self);
    const auto address = static_cast<std::uint32_t>(stm32f412::kPeripherals.base + offset);
    core->beforeBusAccess();
    std::uint32_t v = 0;
    if (!core->bus_.read(address, size, v)) core->unmapped(address, false);
    core->busRead(address, size, v);
    return v;
}

void EmulatedCore::onPeripheralWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value,
                                     void* self) {
    auto* core = static_cast<EmulatedCore*>(self);
    const auto address = static_cast<std::uint32_t>(stm32f412::kPeripherals.base + offset);
    core->beforeBusAccess();
    if (!core->bus_.write(address, size, static_cast<std::uint32_t>(value))) core->unmapped(address, true);
    core->busWrite(address, size, static_cast<std::uint32_t>(value), false);
}

std::uint64_t EmulatedCore::onScsRead(uc_engine*, std::uint64_t offset, unsigned size, void* self) {
    auto* core = static_cast<EmulatedCore*>(self);
    const auto address = static_cast<std::uint32_t>(stm32f412::kSystemControlSpace.base + offset);
    core->beforeBusAccess();
    std::uint32_t v = 0;
    // The system control space answers every address: what no block models reads as zero.
    if (!core->bus_.read(address, size, v)) core->unmapped(address, false), core->busFaultPending_ = false;
    core->busRead(address, size, v);
    return v;
}

void EmulatedCore::onScsWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value,
                              void* self) {
    auto* core = static_cast<EmulatedCore*>(self);
    const auto address = static_cast<std::uint32_t>(stm32f412::kSystemControlSpace.base + offset);
    core->beforeBusAccess();
    if (!core->bus_.write(address, size, static_cast<std::uint32_t>(value)))
        core->unmapped(address, true), core->busFaultPending_ = false;
    core->busWrite(address, size, static_cast<std::uint32_t>(value), false);
}

std::uint64_t EmulatedCore::onBitBandRead(uc_engine*, std::uint64_t offset, unsigned, void* self) {
    auto* core = static_cast<EmulatedCore*>(self);
    const auto address = static_cast<std::uint32_t>(stm32f412::kPeripheralBitBand.base + offset);
    core->beforeBusAccess();
    std::uint32_t v = 0;
    if (!core->bus_.readBit(address & ~3u, v)) core->unmapped(address, false);
    core->busRead(address, 4, v);
    return v;
}

void EmulatedCore::onBitBandWrite(uc_engine*, std::uint64_t offset, unsigned, std::uint64_t value,
                                  void* self) {
    auto* core = static_cast<EmulatedCore*>(self);
    const auto address = static_cast<std::uint32_t>(stm32f412::kPeripheralBitBand.base + offset);
    core->beforeBusAccess();
    if (!core->bus_.writeBit(address & ~3u, static_cast<std::uint32_t>(value))) core->unmapped(address, true);
    // Single-bit writes drive pins and buses: a loop that makes them is not waiting.
    core->busWrite(address, 4, static_cast<std::uint32_t>(value), false);
}

std::uint64_t EmulatedCore::onSramBitBandRead(uc_engine*, std::uint64_t offset, unsigned, void* self) {
    auto* core = static_cast<EmulatedCore*>(self);
    const std::uint64_t byte = offset / 32;
    if (byte >= core->sram_.size()) return 0;
    return (core->sram_[byte] >> (offset / 4 % 8)) & 1u;
}

void EmulatedCore::onSramBitBandWrite(uc_engine*, std::uint64_t offset, unsigned, std::uint64_t value,
                                      void* self) {
    auto* core = static_cast<EmulatedCore*>(self);
    const std::uint64_t byte = offset / 32;
    if (byte >= core->sram_.size()) return;
    const auto bit = static_cast<std::uint8_t>(1u << (offset / 4 % 8));
    core->sram_[byte] = (value & 1u) ? (core->sram_[byte] | bit) : (core->sram_[byte] & ~bit);
    core->poll_.spoilt = true;
}

std::uint64_t EmulatedCore::onSystemRead(uc_engine*, std::uint64_t offset, unsigned size, void* self) {
    auto* core = static_cast<EmulatedCore*>(self);
    const auto address = static_cast<std::uint32_t>(stm32f412::kSystemArea.base + offset);
    std::uint32_t v = 0;
    if (core->bus_.read(address, size, v)) return v;  // the unique ID
    // Bytes of the flash-size halfword and the option bytes; the rest of the area reads as erased.
    std::uint8_t bytes[4];
    for (unsigned i = 0; i < size && i < 4; ++i) {
        const std::uint32_t a = address + i;
        std::uint8_t b = 0xFF;
        if (a - FLASHSIZE_BASE < 2)
            b = static_cast<std::uint8_t>(stm32f412::kFlashSizeKib >> (8 * (a - FLASHSIZE_BASE)));
        const std::uint32_t o = a - stm32f412::kOptionBytesBase;
        if (o < 4 * std::size(stm32f412::kOptionBytes) && (o & 3u) < 2)
            b = static_cast<std::uint8_t>(stm32f412::kOptionBytes[o / 4] >> (8 * (o & 1u)));
        bytes[i] = b;
    }
    std::memcpy(&v, bytes, std::min(size, 4u));
    return v;
}

void EmulatedCore::onSystemWrite(uc_engine*, std::uint64_t offset, unsigned, std::uint64_t, void* self) {
    // Read-only memory: the chip ignores the write.
    static_cast<EmulatedCore*>(self)->unmapped(
        static_cast<std::uint32_t>(stm32f412::kSystemArea.base + offset), true);
}

bool EmulatedCore::onUnmapped(uc_engine*, uc_mem_type type, std::uint64_t address, int, std::int64_t,
                              void* self) {
    const bool write = type == UC_MEM_WRITE_UNMAPPED || type == UC_MEM_WRITE_PROT;
    auto* core = static_cast<EmulatedCore*>(self);
    core->unmapped(static_cast<std::uint32_t>(address), write);
    core->busFaultPending_ = false;  // the emulator stops with an error and the run loop raises the fault
    return false;
}

void EmulatedCore::unmapped(std::uint32_t address, bool write) {
    if (reportedAddresses_.insert(address).second) {
        char line[128];
        std::snprintf(line, sizeof line, "bus: %s of 0x%08X, which nothing answers (pc 0x%08X)",
                      write ? "write" : "read", address, reg(UC_ARM_REG_PC));
        boardLog(line);
    }
    busFaultPending_ = true;
    registerBlock<SCB_Type, SCB_BASE>.BFAR.value = address;
    uc_emu_stop(uc_);
}

void EmulatedCore::onInterrupt(uc_engine*, std::uint32_t number, void* self) {
    auto* core = static_cast<EmulatedCore*>(self);
    switch (number) {
        case kExcpSupervisorCall:
            return core->supervisorCall();
        case kExcpExceptionExit:
            return core->exceptionReturn(core->reg(UC_ARM_REG_PC) | 1u);
        case kExcpUndefined:
            return core->fault(kUsageFault, kCfsrUndefined);
        case kExcpNoCoprocessor:
            return core->fault(kUsageFault, kCfsrNoCoprocessor);
        case kExcpInvalidState:
            return core->fault(kUsageFault, kCfsrInvalidState);
        case kExcpPrefetchAbort:
        case kExcpDataAbort:
            return core->fault(kBusFault, kCfsrPreciseBusError);
        default:
            core->lockUp("the emulator raised its exception " + std::to_string(number));
    }
}

void EmulatedCore::supervisorCall() {
    // SVC is taken at once; one that cannot preempt the current priority escalates to HardFault.
    ExceptionController& ex = exceptions();
    syncMasks();
    ex.setPending(kSvCall);
    if (ex.deliverable() && ex.nextToDeliver() == kSvCall) {
        takeNow(kSvCall);
    } else if (!ex.deliverable()) {
        ex.clearPending(kSvCall);
        registerBlock<SCB_Type, SCB_BASE>.HFSR.value |= kHfsrForced;
        takeNow(kHardFault);
    } else {
        serviceDeadline();  // something of higher priority first; the call stays pending
    }
}

void EmulatedCore::fault(int which, std::uint32_t cfsrBits) {
    ExceptionController& ex = exceptions();
    syncMasks();
    auto& scb = registerBlock<SCB_Type, SCB_BASE>;
    scb.CFSR.value |= cfsrBits;
    const std::uint32_t enable = which == kBusFault ? kShcsrBusFaultEnabled : kShcsrUsageFaultEnabled;
    if (ex.executionPriority() < 0) lockUp("a fault while the core handles a hard fault or an NMI");
    const bool own = (scb.SHCSR.value & enable) && ex.canPreemptNow(which);
    if (!own) scb.HFSR.value |= kHfsrForced;
    // A fault leaves nothing on the pins at first (the image's handler decides), so the log says it.
    char line[160];
    std::snprintf(line, sizeof line, "core: %s at pc 0x%08X (%s), CFSR 0x%08X, enters the %s handler",
                  which == kBusFault ? "bus fault" : "usage fault", faultingPc(), faultCause(cfsrBits),
                  scb.CFSR.value, own ? (which == kBusFault ? "BusFault" : "UsageFault") : "HardFault");
    boardLog(line);
    takeNow(own ? which : kHardFault);
}

std::uint32_t EmulatedCore::faultingPc() {
    return boundary_ != kNoBoundary ? static_cast<std::uint32_t>(boundary_) : reg(UC_ARM_REG_PC) & ~1u;
}

const char* EmulatedCore::faultCause(std::uint32_t cfsrBits) {
    if (cfsrBits & kCfsrUndefined) return "undefined instruction";
    if (cfsrBits & kCfsrInvalidState) return "invalid state";
    if (cfsrBits & kCfsrInvalidPc) return "invalid EXC_RETURN";
    if (cfsrBits & kCfsrNoCoprocessor) return "no coprocessor";
    return "bus error";
}

void EmulatedCore::takeNow(int exception) {
    exceptions().activate(exception);
    enter(exception);
}

void EmulatedCore::enter(int exception) {
    const std::uint32_t xpsr = reg(UC_ARM_REG_XPSR);
    const std::uint32_t control = reg(UC_ARM_REG_CONTROL);
    const bool handlerMode = (xpsr & 0x1FFu) != 0;
    std::uint32_t msp = reg(UC_ARM_REG_MSP), psp = reg(UC_ARM_REG_PSP);
    const bool usePsp = !handlerMode && (control & kSpsel);
    const bool fp = control & kFpca;
    const std::uint32_t sp = usePsp ? psp : msp;
    const std::uint32_t frameBytes = fp ? 0x68 : 0x20;
    const bool pad = sp & 4u;
    const std::uint32_t frame = sp - frameBytes - (pad ? 4u : 0u);
    std::uint32_t values[8];
    for (int i = 0; i < 8; ++i) values[i] = reg(kFrameRegisters[i]);
    if (boundary_ != kNoBoundary) values[6] = static_cast<std::uint32_t>(boundary_);
    values[6] &= ~1u;
    values[7] = (xpsr & ~kFrameAligned) | (pad ? kFrameAligned : 0u);
    if (uc_mem_write(uc_, frame, values, sizeof values) != UC_ERR_OK)
        lockUp("the exception frame lies outside the SRAM");
    if (fp) {
        std::uint32_t fpRegs[18] = {};
        for (int i = 0; i < 16; ++i) fpRegs[i] = reg(UC_ARM_REG_S0 + i);
        fpRegs[16] = reg(UC_ARM_REG_FPSCR);
        if (uc_mem_write(uc_, frame + 0x20, fpRegs, sizeof fpRegs) != UC_ERR_OK)
            lockUp("the exception frame lies outside the SRAM");
    }
    (usePsp ? psp : msp) = frame;
    const std::uint32_t vtor = registerBlock<SCB_Type, SCB_BASE>.VTOR.value & ~0x7Fu;
    std::uint32_t vector = 0;
    if (uc_mem_read(uc_, vtor + 4u * static_cast<std::uint32_t>(exception), &vector, 4) != UC_ERR_OK)
        lockUp("the vector table cannot be read");
    // Handler mode on the main stack; the stacks written back after the mode changed, so each lands in its
    // bank.
    setReg(UC_ARM_REG_IPSR, static_cast<std::uint32_t>(exception));
    setReg(UC_ARM_REG_CONTROL, control & ~kFpca);
    setReg(UC_ARM_REG_MSP, msp);
    setReg(UC_ARM_REG_PSP, psp);
    setReg(UC_ARM_REG_LR, 0xFFFFFFE1u | (handlerMode ? 0u : 8u) | (usePsp ? 4u : 0u) | (fp ? 0u : 0x10u));
    setReg(UC_ARM_REG_PC, vector | 1u);
    boundary_ = kNoBoundary;  // a further exception preempts at the handler's first instruction
    poll_.block = 0;
}

void EmulatedCore::exceptionReturn(std::uint32_t excReturn) {
    const std::uint32_t low = excReturn & 0xFu;
    if ((excReturn & 0xFFFFFFE0u) != 0xFFFFFFE0u || (low != 0x1u && low != 0x9u && low != 0xDu)) {
        fault(kUsageFault, kCfsrInvalidPc);
        return;
    }
    const bool toThread = excReturn & 8u;
    const bool usePsp = excReturn & 4u;
    const bool fp = !(excReturn & 0x10u);
    exceptions().returnFromException();
    std::uint32_t msp = reg(UC_ARM_REG_MSP), psp = reg(UC_ARM_REG_PSP);
    std::uint32_t& sp = usePsp ? psp : msp;
    std::uint32_t values[8];
    if (uc_mem_read(uc_, sp, values, sizeof values) != UC_ERR_OK)
        lockUp("the exception frame cannot be read");
    if (fp) {
        std::uint32_t fpRegs[17];
        if (uc_mem_read(uc_, sp + 0x20, fpRegs, sizeof fpRegs) != UC_ERR_OK)
            lockUp("the exception frame cannot be read");
        for (int i = 0; i < 16; ++i) setReg(UC_ARM_REG_S0 + i, fpRegs[i]);
        setReg(UC_ARM_REG_FPSCR, fpRegs[16]);
    }
    const std::uint32_t stackedXpsr = values[7];
    sp += (fp ? 0x68u : 0x20u) + ((stackedXpsr & kFrameAligned) ? 4u : 0u);
    const std::uint32_t ipsr = toThread ? 0u : (stackedXpsr & 0x1FFu);
    for (int i = 0; i < 6; ++i) setReg(kFrameRegisters[i], values[i]);
    setReg(UC_ARM_REG_XPSR, (stackedXpsr & ~(kFrameAligned | 0x1FFu)) | ipsr | kThumb);
    setReg(UC_ARM_REG_IPSR, ipsr);
    std::uint32_t control = reg(UC_ARM_REG_CONTROL) & ~kFpca;
    if (toThread) control = (control & ~kSpsel) | (usePsp ? kSpsel : 0u);
    setReg(UC_ARM_REG_CONTROL, control | (fp ? kFpca : 0u));
    setReg(UC_ARM_REG_MSP, msp);
    setReg(UC_ARM_REG_PSP, psp);
    setReg(UC_ARM_REG_PC, values[6] | 1u);
    poll_.block = 0;
}

void EmulatedCore::lockUp(const std::string& why) {
    char line[160];
    std::snprintf(line, sizeof line, "core: lock-up at pc 0x%08X: %s", reg(UC_ARM_REG_PC), why.c_str());
    boardLog(line);
    mcu().stop(StopReason::LockUp);
}

}  // namespace

EmulatedCoreStats emulatedCoreStats() {
    return g_stats;
}

void profileFunction(const std::string& name, std::uint32_t address) {
    profiles().push_back({name, address & ~1u, 0, 0, 0});
}

const std::vector<FunctionProfile>& functionProfiles() {
    return profiles();
}

std::vector<std::string> emulatedCoreReport() {
    std::vector<std::string> lines;
    char line[256];
    std::snprintf(line, sizeof line,
                  "core: %llu instructions, %llu cycles, %llu register accesses, %llu polling loops skipped, "
                  "%.6f s asleep",
                  static_cast<unsigned long long>(g_stats.instructions),
                  static_cast<unsigned long long>(g_stats.cycles),
                  static_cast<unsigned long long>(g_stats.busAccesses),
                  static_cast<unsigned long long>(g_stats.pollSkips), toSeconds(g_stats.sleptTicks));
    lines.push_back(line);
    for (const FunctionProfile& p : profiles()) {
        std::snprintf(line, sizeof line, "profile: %s: %llu calls, %llu cycles, longest %llu", p.name.c_str(),
                      static_cast<unsigned long long>(p.calls), static_cast<unsigned long long>(p.cycles),
                      static_cast<unsigned long long>(p.maxCycles));
        lines.push_back(line);
    }
    return lines;
}

void runEmulatedCore(const FirmwareImage& image) {
    // One per boot, in the boot's own process; the boot ends inside it, so it is never destroyed.
    auto* core = new EmulatedCore(image);
    core->run();
}

}  // namespace vmcu
