// A peripheral register of the virtual MCU. The peripheral library's register structures are made of these
// on the virtual board (and of plain volatile words on the chip), so the same library code drives both.
// Every firmware access is a bus access: it costs virtual time, is an instruction boundary, and goes through
// the owning peripheral model, which applies the register's hardware semantics. When the clock's deadline is
// reached (an event due, an exception deliverable, the poll watcher looking) the access takes the slow path.
#pragma once
#include <cstdint>

#include "vmcu/cpu.h"

namespace vmcu {

class Reg32;

// A peripheral model: the firmware-facing side of one peripheral.
class Peripheral {
  public:
    virtual ~Peripheral() = default;
    // `index` is the register's word offset within the peripheral's register block.
    virtual std::uint32_t onRead(unsigned index, Reg32& reg);
    virtual void onWrite(unsigned index, Reg32& reg, std::uint32_t value);
    // A single-bit write (bit-band alias on the chip): an atomic read-modify-write of one bit.
    virtual void onBitWrite(unsigned index, Reg32& reg, unsigned bit, bool set);
    virtual const char* name() const { return "peripheral"; }

    // What the poll watcher (vmcu/poll.h) needs to know to let a waiting loop skip ahead safely.
    // True when the register's value moves with virtual time by itself (a free-running counter).
    virtual bool countsTime(unsigned index) const;
    // True when writing `value` now changes nothing that the same write repeated later would not change
    // again: the register already holds it, or the write only renews a deadline from the moment it is made (a
    // watchdog reload). Such writes may be repeated by a waiting loop; any other write ends the wait.
    virtual bool writeRepeats(unsigned index, const Reg32& reg, std::uint32_t value) const;
};

class Reg32 {
  public:
    Reg32() = default;
    Reg32(const Reg32&) = delete;
    Reg32& operator=(const Reg32&) = delete;

    // Firmware side: bus accesses.
    operator std::uint32_t() const { return read(); }
    Reg32& operator=(std::uint32_t v) {
        write(v);
        return *this;
    }
    Reg32& operator|=(std::uint32_t v) {
        write(read() | v);
        return *this;
    }
    Reg32& operator&=(std::uint32_t v) {
        write(read() & v);
        return *this;
    }
    Reg32& operator^=(std::uint32_t v) {
        write(read() ^ v);
        return *this;
    }

    std::uint32_t read() const {
        g_clock.now += g_clock.accessCost;
        if (g_clock.now >= g_clock.deadline) return readAtDeadline();
        std::uint32_t v = owner_ ? owner_->onRead(index_, const_cast<Reg32&>(*this)) : value;
        if (g_clock.now >= g_clock.deadline) serviceDeadline();
        return v;
    }
    void write(std::uint32_t v) {
        g_clock.now += g_clock.accessCost;
        if (g_clock.now >= g_clock.deadline) return writeAtDeadline(v);
        if (owner_)
            owner_->onWrite(index_, *this, v);
        else
            value = v;
        if (g_clock.now >= g_clock.deadline) serviceDeadline();
    }
    void writeBit(unsigned bit, bool set) {
        g_clock.now += g_clock.accessCost;
        if (g_clock.now >= g_clock.deadline) return writeBitAtDeadline(bit, set);
        if (owner_)
            owner_->onBitWrite(index_, *this, bit, set);
        else
            value = set ? (value | (1u << bit)) : (value & ~(1u << bit));
        if (g_clock.now >= g_clock.deadline) serviceDeadline();
    }

  private:
    // The slow paths, taken when the access reaches the clock's deadline (src/core/reg.cpp).
    std::uint32_t readAtDeadline() const;
    void writeAtDeadline(std::uint32_t v);
    void writeBitAtDeadline(unsigned bit, bool set);

    Peripheral* owner_ = nullptr;

  public:
    // Model side: the stored contents, read and written without bus semantics.
    std::uint32_t value = 0;
    void bind(Peripheral* owner, unsigned index) {
        owner_ = owner;
        index_ = static_cast<std::uint16_t>(index);
    }
    Peripheral* owner() const { return owner_; }
    unsigned index() const { return index_; }

  private:
    std::uint16_t index_ = 0;
};

// Binds every register of a register block (a struct made only of Reg32) to its model.
template <typename Block>
void bindRegisters(Block& block, Peripheral* owner) {
    static_assert(sizeof(Block) % sizeof(Reg32) == 0, "register block must consist of Reg32 only");
    auto* regs = reinterpret_cast<Reg32*>(&block);
    for (unsigned i = 0; i < sizeof(Block) / sizeof(Reg32); ++i) regs[i].bind(owner, i);
}

// Reset helper: zero the stored contents of a register block.
template <typename Block>
void clearRegisters(Block& block) {
    auto* regs = reinterpret_cast<Reg32*>(&block);
    for (unsigned i = 0; i < sizeof(Block) / sizeof(Reg32); ++i) regs[i].value = 0;
}

// A single bit of a register, as the chip's bit-band alias presents it.
class BitRef {
  public:
    BitRef(Reg32& reg, unsigned bit) : reg_(reg), bit_(bit) {}
    BitRef& operator=(std::uint32_t v) {
        reg_.writeBit(bit_, (v & 1u) != 0);
        return *this;
    }
    operator std::uint32_t() const { return (reg_.read() >> bit_) & 1u; }
    Reg32& reg() const { return reg_; }
    unsigned bit() const { return bit_; }

  private:
    Reg32& reg_;
    unsigned bit_;
};

}  // namespace vmcu
