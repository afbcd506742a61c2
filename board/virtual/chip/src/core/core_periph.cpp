// Models of the Cortex-M4 core peripherals: NVIC, SCB (with system reset) and SysTick.
#include <cstdio>

#include "stm32f412.h"
#include "vmcu/core_access.h"
#include "vmcu/exceptions.h"
#include "vmcu/mcu.h"
#include "vmcu/model.h"

namespace vmcu {

namespace {

// Counts in whole Reg32 objects, not bytes, from `block`. NvicModel passes one register array
// instead of a whole block, so the result is the word within that array: ISER[1] gives 1.
unsigned wordIndex(const void* block, const Reg32& reg) {
    return static_cast<unsigned>(&reg - reinterpret_cast<const Reg32*>(block));
}

// Holds no interrupt state of its own: enable, pending, active and priority live in exceptions(),
// and these registers are views of it. Reads are assembled from there and writes turned into
// calls, so the stored words of those arrays are never a source for a read.
class NvicModel final : public Model {
  public:
    NvicModel() { bindRegisters((*NVIC), this); }
    const char* name() const override { return "NVIC"; }
    // Clears only the stored words; the state behind the views belongs to exceptions() and is not
    // touched here.
    void reset() override { clearRegisters((*NVIC)); }

    std::uint32_t onRead(unsigned index, Reg32& reg) override {
        auto& ex = exceptions();
        auto bank = [&](const Reg32* arr) { return static_cast<int>(wordIndex(arr, reg)); };
        // Builds one 32-bit word by asking `pred` about each interrupt it covers; bit 5 of word 2
        // is interrupt 69. The range test comes first, so `pred` is never asked about an interrupt
        // from kIrqCount on, and those bits read 0.
        auto gather = [&](int word, auto pred) {
            std::uint32_t v = 0;
            for (int b = 0; b < 32; ++b)
                if (word * 32 + b < kIrqCount && pred(kFirstIrq + word * 32 + b)) v |= 1u << b;
            return v;
        };
        // The set and clear registers are two doors to one state, so both read back the enable
        // bits; the pending pair below works the same way.
        if (in(reg, (*NVIC).ISER) || in(reg, (*NVIC).ICER)) {
            int w = in(reg, (*NVIC).ISER) ? bank((*NVIC).ISER) : bank((*NVIC).ICER);
            return gather(w, [&](int e) { return ex.isEnabled(e); });
        }
        if (in(reg, (*NVIC).ISPR) || in(reg, (*NVIC).ICPR)) {
            int w = in(reg, (*NVIC).ISPR) ? bank((*NVIC).ISPR) : bank((*NVIC).ICPR);
            return gather(w, [&](int e) { return ex.isPending(e); });
        }
        if (in(reg, (*NVIC).IABR)) return gather(bank((*NVIC).IABR), [&](int e) { return ex.isActive(e); });
        if (in(reg, (*NVIC).IPR)) {
            // One IPR word packs four priority bytes, the lowest interrupt in bits 7:0: word 3
            // covers interrupts 12 to 15.
            int first = kFirstIrq + 4 * bank((*NVIC).IPR);
            std::uint32_t v = 0;
            for (int i = 0; i < 4; ++i)
                v |= static_cast<std::uint32_t>(ex.priorityByte(first + i)) << (8 * i);
            return v;
        }
        (void)index;
        return reg.value;
    }

    void onWrite(unsigned, Reg32& reg, std::uint32_t value) override {
        auto& ex = exceptions();
        // Only the 1 bits of `value` act. Firmware can therefore change one interrupt with a plain
        // write, and the 0 bits leave the others as they are.
        auto each = [&](const Reg32* arr, auto action) {
            int w = static_cast<int>(wordIndex(arr, reg));
            for (int b = 0; b < 32; ++b)
                if ((value >> b) & 1u) action(kFirstIrq + w * 32 + b);
        };
        if (in(reg, (*NVIC).ISER)) return each((*NVIC).ISER, [&](int e) { ex.setEnabled(e, true); });
        if (in(reg, (*NVIC).ICER)) return each((*NVIC).ICER, [&](int e) { ex.setEnabled(e, false); });
        if (in(reg, (*NVIC).ISPR)) return each((*NVIC).ISPR, [&](int e) { ex.setPending(e); });
        if (in(reg, (*NVIC).ICPR)) return each((*NVIC).ICPR, [&](int e) { ex.clearPending(e); });
        if (in(reg, (*NVIC).IPR)) {
            int first = kFirstIrq + 4 * static_cast<int>(wordIndex((*NVIC).IPR, reg));
            for (int i = 0; i < 4; ++i)
                ex.setPriorityByte(first + i, static_cast<std::uint8_t>(value >> (8 * i)));
            return;
        }
        if (&reg == &NVIC->STIR) return ex.setPending(kFirstIrq + static_cast<int>(value & 0x1FF));
        reg.value = value;
    }

  private:
    template <std::size_t N>
    static bool in(const Reg32& reg, const Reg32 (&arr)[N]) {
        // Compares addresses; N is deduced from the array, so the bound follows the declared
        // length of each register array.
        return &reg >= &arr[0] && &reg < &arr[0] + N;
    }
};

class ScbModel final : public Model {
  public:
    ScbModel() { bindRegisters((*SCB), this); }
    const char* name() const override { return "SCB"; }
    void reset() override {
        clearRegisters((*SCB));
        (*SCB).CPUID.value = 0x410FC241;  // Cortex-M4 r0p1
    }

    std::uint32_t onRead(unsigned, Reg32& reg) override {
        auto& ex = exceptions();
        if (&reg == &SCB->ICSR) {
            // ICSR is put together at each read: the active exception number in the low nine bits,
            // then the two pending flags.
            std::uint32_t v = static_cast<std::uint32_t>(ex.currentException()) & 0x1FF;
            if (ex.isPending(kPendSv)) v |= SCB_ICSR_PENDSVSET_Msk;
            if (ex.isPending(kSysTick)) v |= SCB_ICSR_PENDSTSET_Msk;
            return v;
        }
        // The upper half reads 0xFA05 while a write needs 0x05FA, so a read-modify-write that
        // keeps the upper half is refused in onWrite. With priority grouping 3 this reads
        // 0xFA050300.
        if (&reg == &SCB->AIRCR) return 0xFA05u << 16 | ex.priorityGrouping() << 8;
        for (int w = 0; w < 3; ++w)
            if (&reg == &SCB->SHPR[w]) {
                std::uint32_t v = 0;
                // SHPR[w] holds the priorities of exceptions 4 + 4w to 7 + 4w. SHPR[2] covers 12
                // to 15, with SysTick (15) in the top byte.
                for (int i = 0; i < 4; ++i)
                    v |= static_cast<std::uint32_t>(ex.priorityByte(4 + 4 * w + i)) << (8 * i);
                return v;
            }
        return reg.value;
    }

    void onWrite(unsigned, Reg32& reg, std::uint32_t value) override {
        auto& ex = exceptions();
        if (&reg == &SCB->ICSR) {
            // Each bit is a request and a 0 bit asks for nothing. When a write carries both the
            // set and the clear bit, the clear comes last.
            if (value & SCB_ICSR_PENDSVSET_Msk) ex.setPending(kPendSv);
            if (value & SCB_ICSR_PENDSVCLR_Msk) ex.clearPending(kPendSv);
            if (value & SCB_ICSR_PENDSTSET_Msk) ex.setPending(kSysTick);
            if (value & SCB_ICSR_PENDSTCLR_Msk) ex.clearPending(kSysTick);
            return;
        }
        if (&reg == &SCB->AIRCR) {
            if ((value >> 16) != 0x05FA) {
                boardLog("SCB: AIRCR write without the key ignored");
                return;
            }
            ex.setPriorityGrouping((value >> 8) & 7u);
            if (value & SCB_AIRCR_SYSRESETREQ_Msk) mcu().stop(StopReason::SoftwareReset);
            return;
        }
        for (int w = 0; w < 3; ++w)
            if (&reg == &SCB->SHPR[w]) {
                for (int i = 0; i < 4; ++i)
                    ex.setPriorityByte(4 + 4 * w + i, static_cast<std::uint8_t>(value >> (8 * i)));
                return;
            }
        // Dropped, so the identification value placed by reset() stays.
        if (&reg == &SCB->CPUID) return;
        reg.value = value;
    }
};

// SysTick counts down from LOAD to 0 at the core clock (or core clock / 8); reaching 0 sets COUNTFLAG and,
// with TICKINT, pends the SysTick exception; the next clock reloads LOAD. The counter is derived from time.
class SysTickModel final : public Model {
  public:
    SysTickModel() : wrap_([this] { onZero(); }) { bindRegisters((*SysTick), this); }
    const char* name() const override { return "SysTick"; }
    void reset() override {
        // Clearing CTRL disables the counter, and the wrap event must go with it, or a zero
        // scheduled before the reset would still fire.
        clearRegisters((*SysTick));
        (*SysTick).CALIB.value = 0x4000000u | 12500u;
        countFlag_ = false;
        wrap_.cancel();
        baseVal_ = 0;
    }

    std::uint32_t onRead(unsigned, Reg32& reg) override {
        if (&reg == &SysTick->VAL) return current();
        if (&reg == &SysTick->CTRL) {
            std::uint32_t v = reg.value & 7u;
            // The flag is copied into the result before it is cleared: reading CTRL consumes it,
            // and a second read sees 0 until the counter reaches zero again.
            if (countFlag_) v |= SysTick_CTRL_COUNTFLAG_Msk;
            countFlag_ = false;
            return v;
        }
        return reg.value;
    }

    void onWrite(unsigned, Reg32& reg, std::uint32_t value) override {
        if (&reg == &SysTick->VAL) {
            // Any write clears the counter and COUNTFLAG; the next clock reloads.
            countFlag_ = false;
            if (enabled()) {
                // The count stands at 0 now and reloads one clock later. With LOAD 999 the next
                // zero therefore comes 1000 clocks from here.
                rebase(0);
            } else {
                baseVal_ = 0;
            }
            return;
        }
        if (&reg == &SysTick->LOAD) {
            reg.value = value & SysTick_LOAD_RELOAD_Msk;
            return;
        }
        if (&reg == &SysTick->CTRL) {
            // Must be taken before CTRL changes, because current() depends on the old enable bit
            // and clock source. Re-basing on this count lets a change of clock source carry on
            // from the same value, and disabling freezes it for a later enable.
            std::uint32_t cur = enabled() ? current() : baseVal_;
            bool wasEnabled = enabled();
            reg.value = value & 7u;
            if (enabled())
                rebase(wasEnabled ? cur : baseVal_);
            else {
                baseVal_ = cur;
                wrap_.cancel();
            }
            return;
        }
        if (&reg == &SysTick->CALIB) return;
        reg.value = value;
    }

    // Only VAL moves between events. COUNTFLAG in CTRL is set by the wrap event, so a loop polling
    // it counts as an ordinary repeating loop.
    bool countsTime(unsigned index) const override { return index == kValIndex; }

  private:
    static constexpr unsigned kValIndex = 2;  // CTRL, LOAD, VAL, CALIB
    bool enabled() const { return (*SysTick).CTRL.value & SysTick_CTRL_ENABLE_Msk; }
    std::uint32_t load() const { return (*SysTick).LOAD.value; }
    std::uint64_t clockHz() const {
        std::uint64_t hz = coreClockHz();
        return ((*SysTick).CTRL.value & SysTick_CTRL_CLKSOURCE_Msk) ? hz : hz / 8;
    }
    // Virtual ticks of `n` SysTick clocks after the base moment.
    Ticks at(std::uint64_t n) const { return base_ + n * kTicksPerSecond / clockHz(); }
    // Whole SysTick clocks since the base moment, rounded down: at 16 MHz, 100 ticks make 16
    // clocks.
    std::uint64_t clocksSinceBase() const {
        // A poll reads the counter every step: at 100 MHz a tick is a processor clock, no division needed.
        const std::uint64_t hz = clockHz();
        if (hz == kTicksPerSecond) return now() - base_;
        return (now() - base_) * hz / kTicksPerSecond;
    }

    std::uint32_t current() const {
        if (!enabled()) return baseVal_;
        std::uint64_t n = clocksSinceBase();
        // The first stretch runs from the base value to 0: base 5 after 3 clocks reads 2, after 5
        // clocks 0.
        if (n <= baseVal_) return static_cast<std::uint32_t>(baseVal_ - n);
        // Clocks since the last reload; events re-base at each wrap, so the modulo is rarely needed.
        std::uint64_t k = n - baseVal_ - 1;
        // With LOAD 999 and base 0, clock 1 reads 999, clock 1000 reads 0 and clock 1001 wraps to
        // 999. With LOAD 0 the modulo is by one and the result stays 0.
        if (k > load()) k %= std::uint64_t{load()} + 1;
        return static_cast<std::uint32_t>(load() - k);
    }

    // Makes `val` the count at this moment. Base and value must both be set before scheduleZero(),
    // which works from them, and CTRL must already hold its new contents.
    void rebase(std::uint32_t val) {
        base_ = now();
        baseVal_ = val;
        scheduleZero();
    }

    void scheduleZero() {
        if (!enabled()) return;
        // The zero chosen below lies strictly after `n`. Base 250 gives clock 250; base 0 with
        // LOAD 999 gives clock 1000, one clock for the reload and 999 to count down.
        std::uint64_t n = clocksSinceBase();
        std::uint64_t period = std::uint64_t{load()} + 1;
        std::uint64_t next;
        if (baseVal_ > 0 && n < baseVal_)
            next = baseVal_;
        else if (load() == 0)
            return;  // a reload of 0 stops the counter
        else
            next = baseVal_ + period * ((n - baseVal_) / period + 1);
        wrap_.scheduleAt(at(next));
    }

    void onZero() {
        // Set whether or not TICKINT is on, so firmware can poll CTRL with the exception off.
        countFlag_ = true;
        if ((*SysTick).CTRL.value & SysTick_CTRL_TICKINT_Msk) exceptions().setPending(kSysTick);
        // Re-base at this wrap to keep the arithmetic small and exact.
        base_ = now();
        baseVal_ = 0;
        // Each zero schedules the next one. If LOAD has become 0 the chain ends here, and
        // current() then stays at 0.
        scheduleZero();
    }

    Event wrap_;
    Ticks base_ = 0;
    std::uint32_t baseVal_ = 0;
    bool countFlag_ = false;
};

// Their constructors bind the register blocks; until then a register has no owner and acts as
// plain storage.
NvicModel g_nvic;
ScbModel g_scb;
SysTickModel g_systick;

}  // namespace

void setPrimask(std::uint32_t on) {
    // Any nonzero value sets the mask, so 2 does the same as 1; primask() gives back only 0 or 1.
    exceptions().setPrimask(on != 0);
}
std::uint32_t primask() {
    return exceptions().primask() ? 1u : 0u;
}
void setBasepri(std::uint32_t value) {
    // Only the low eight bits count: 0x150 sets 0x50.
    exceptions().setBasepri(static_cast<std::uint8_t>(value));
}
std::uint32_t basepri() {
    return exceptions().basepri();
}
std::uint32_t activeException() {
    // The same number that ICSR shows in its low nine bits.
    return static_cast<std::uint32_t>(exceptions().currentException());
}

}  // namespace vmcu
