// Reset and clock control.
#include "rcc_model.h"

#include "vmcu/cpu.h"
#include "vmcu/mcu.h"

namespace vmcu {

namespace {
constexpr unsigned kCr = VMCU_REG(RCC_TypeDef, CR);
constexpr unsigned kPllcfgr = VMCU_REG(RCC_TypeDef, PLLCFGR);
constexpr unsigned kCfgr = VMCU_REG(RCC_TypeDef, CFGR);
constexpr unsigned kCir = VMCU_REG(RCC_TypeDef, CIR);
constexpr unsigned kAhb1rstr = VMCU_REG(RCC_TypeDef, AHB1RSTR);
constexpr unsigned kApb1rstr = VMCU_REG(RCC_TypeDef, APB1RSTR);
constexpr unsigned kApb2rstr = VMCU_REG(RCC_TypeDef, APB2RSTR);
constexpr unsigned kCsr = VMCU_REG(RCC_TypeDef, CSR);
constexpr unsigned kPlli2scfgr = VMCU_REG(RCC_TypeDef, PLLI2SCFGR);
constexpr unsigned kDckcfgr = VMCU_REG(RCC_TypeDef, DCKCFGR);
constexpr unsigned kAhb1enr = VMCU_REG(RCC_TypeDef, AHB1ENR);
constexpr unsigned kApb1enr = VMCU_REG(RCC_TypeDef, APB1ENR);
constexpr unsigned kApb2enr = VMCU_REG(RCC_TypeDef, APB2ENR);

// With no crystal on the board, this is the one frequency that the system clock and the PLL can
// start from.
constexpr std::uint32_t kHsiHz = 16'000'000;
// The HSI is on and already ready after a reset, so reset() needs no start-up event. Trim 16 is
// the middle of the five-bit field.
constexpr std::uint32_t kCrReset = RCC_CR_HSION | RCC_CR_HSIRDY | (16u << RCC_CR_HSITRIM_Pos);
// The ready flags are left out on purpose: writeCr keeps the old value of each bit outside this
// mask, so firmware cannot set a ready flag by writing it.
constexpr std::uint32_t kCrWritable = RCC_CR_HSION | RCC_CR_HSITRIM | RCC_CR_HSEON | RCC_CR_HSEBYP |
                                      RCC_CR_CSSON | RCC_CR_PLLON | RCC_CR_PLLI2SON;
constexpr std::uint32_t kResetFlagMask = 0xFE000000u;
constexpr std::uint32_t kTimpre = 1u << 24;  // DCKCFGR: timers at HCLK (x4 PCLK) instead of x2 PCLK

// Start-up times from the data sheet (typical values).
constexpr Ticks kHsiStartup = 2 * kTicksPerUs;
constexpr Ticks kPllLock = 100 * kTicksPerUs;

enum NoteKey : unsigned {
    kNoteHse,
    kNoteHsiOff,
    kNotePllOff,
    kNotePllcfgr,
    kNotePllRange,
    kNoteSysclk,
    kNoteCir,
    kNoteSwitch,
};

// Takes the shifted four-bit HPRE field; a larger argument would read past the table. The steps
// skip 32, so HPRE 11 divides by 16 and HPRE 12 by 64.
std::uint32_t ahbDivisor(std::uint32_t hpre) {
    static constexpr std::uint32_t kDiv[8] = {2, 4, 8, 16, 64, 128, 256, 512};
    return hpre < 8 ? 1 : kDiv[hpre - 8];
}
// Takes the three-bit PPRE field. Values below 4 do not divide; 4, 5, 6 and 7 give 2, 4, 8 and 16.
std::uint32_t apbDivisor(std::uint32_t ppre) {
    return ppre < 4 ? 1 : 1u << (ppre - 3);
}

// Timers run faster than a divided bus. With HCLK at 96 MHz and a divisor of 4, PCLK is 24 MHz and
// the timers get 48 MHz, or 96 MHz with timpre set. With a divisor of 8, PCLK is 12 MHz and they
// get 24 or 48 MHz.
std::uint32_t timerClock(std::uint32_t hclk, std::uint32_t pclk, std::uint32_t div, bool timpre) {
    if (timpre) return div <= 4 ? hclk : 4 * pclk;
    return div == 1 ? pclk : 2 * pclk;
}
}  // namespace

// The HSI and PLL events retry the system clock switch, because firmware may have asked for the
// source before it was ready. The I2S PLL cannot clock the system, so its event just sets the
// flag. resetFlags_ starts with the causes of a power-on and must be set before reset() copies it
// into CSR.
RccModel::RccModel()
    : PeriphModel("RCC", {}),
      hsiReady_([this] {
          (*RCC).CR.value |= RCC_CR_HSIRDY;
          switchSystemClock();
      }),
      pllLocked_([this] {
          (*RCC).CR.value |= RCC_CR_PLLRDY;
          switchSystemClock();
      }),
      plli2sLocked_([] { (*RCC).CR.value |= RCC_CR_PLLI2SRDY; }),
      resetFlags_(RCC_CSR_PORRSTF | RCC_CSR_PINRSTF | RCC_CSR_BORRSTF) {
    bindRegisters((*RCC), this);
    reset();
}

// Pending start-ups are cancelled first; otherwise an oscillator started before the reset would
// set its ready flag in the fresh CR. resetFlags_ is kept, as it tells firmware the cause of this
// very reset.
void RccModel::reset() {
    forgetNotes();
    hsiReady_.cancel();
    pllLocked_.cancel();
    plli2sLocked_.cancel();
    clearRegisters((*RCC));
    (*RCC).CR.value = kCrReset;
    (*RCC).PLLCFGR.value = RCC_PLLCFGR_RESET;
    (*RCC).PLLI2SCFGR.value = 0x24003000u;
    (*RCC).CSR.value = resetFlags_;
    pllConfig_ = RCC_PLLCFGR_RESET;
    // The cleared CFGR selects the HSI without prescalers, so the clocks fall back to 16 MHz.
    recompute();
}

// The flags go into CSR at once and are also remembered, so that a later reset() shows them again.
// The LSI bits in CSR stay as they are.
void RccModel::setResetFlags(std::uint32_t flags) {
    resetFlags_ = flags & kResetFlagMask;
    (*RCC).CSR.value = ((*RCC).CSR.value & ~kResetFlagMask) | resetFlags_;
}

std::uint32_t RccModel::onRead(unsigned, Reg32& reg) {
    return reg.value;
}

void RccModel::onWrite(unsigned index, Reg32& reg, std::uint32_t value) {
    switch (index) {
        case kCr:
            writeCr(value);
            return;
        case kPllcfgr:
            if ((*RCC).CR.value & RCC_CR_PLLON)
                noteOnce(kNotePllcfgr,
                         "PLLCFGR written while the PLL runs; it takes effect at the next PLL start");
            // Just the register changes here. recompute and hsiInUse use pllConfig_, so a running
            // PLL keeps its frequency until PLLON rises again.
            reg.value = value & 0x7F437FFFu;
            return;
        case kCfgr:
            writeCfgr(value);
            return;
        case kCir:
            if (value & 0x3F00u) noteOnce(kNoteCir, "clock interrupts are not modelled");
            // The interrupt enables read back as written, while the flag and clear bits read as 0.
            reg.value = value & 0x00003F00u;
            return;
        case kAhb1rstr:
            writeResetLines(Bus::Ahb1, reg, value);
            return;
        case kApb1rstr:
            writeResetLines(Bus::Apb1, reg, value);
            return;
        case kApb2rstr:
            writeResetLines(Bus::Apb2, reg, value);
            return;
        case kCsr:
            writeCsr(value);
            return;
        case kPlli2scfgr:
            reg.value = value & 0x7F007FFFu;
            return;
        case kDckcfgr:
            reg.value = value;
            // TIMPRE can change the timer clocks without a write to CFGR.
            recompute();
            return;
        default:
            // Enable, low-power enable, backup-domain and spread-spectrum registers just hold their value.
            reg.value = value;
    }
}

bool RccModel::writeRepeats(unsigned index, const Reg32& reg, std::uint32_t value) const {
    // The clock enables hold their value; writing it again changes nothing.
    return (index == kAhb1enr || index == kApb1enr || index == kApb2enr) && value == reg.value;
}

// SWS 0 is the HSI itself; 2 and 3 are PLL outputs, which depend on the HSI when it feeds the PLL.
// The latched configuration decides, since PLLCFGR may have been rewritten after the PLL started.
bool RccModel::hsiInUse() const {
    const std::uint32_t sws = ((*RCC).CFGR.value & RCC_CFGR_SWS) >> 2;
    return sws == 0 || (sws >= 2 && !(pllConfig_ & RCC_PLLCFGR_PLLSRC));
}

bool RccModel::pllInUse() const {
    return (((*RCC).CFGR.value & RCC_CFGR_SWS) >> 2) >= 2;
}

// Merges the writable bits into the old value, then compares old and new for each oscillator. A
// rising enable schedules its ready flag, and a cleared enable drops the flag and the pending
// event. Writing an enable that is already set restarts nothing, so read-modify-write sequences
// leave running oscillators alone.
void RccModel::writeCr(std::uint32_t value) {
    const std::uint32_t old = (*RCC).CR.value;
    std::uint32_t v = (old & ~kCrWritable) | (value & kCrWritable);

    // This refusal must come before the tests below, which would otherwise clear HSIRDY under the
    // running system.
    if (!(v & RCC_CR_HSION) && hsiInUse()) {
        noteOnce(kNoteHsiOff, "HSION cannot be cleared while the HSI clocks the system");
        v |= RCC_CR_HSION;
    }
    if ((v & RCC_CR_HSION) && !(old & RCC_CR_HSION)) hsiReady_.scheduleIn(kHsiStartup);
    if (!(v & RCC_CR_HSION)) {
        v &= ~RCC_CR_HSIRDY;
        // Without this, a start-up still under way would mark a stopped oscillator as ready.
        hsiReady_.cancel();
    }

    if ((v & RCC_CR_HSEON) && !(old & RCC_CR_HSEON))
        noteOnce(kNoteHse, "HSE enabled, but the board has no crystal: HSERDY never sets");
    // The old HSEON decides. One write that sets HSEON and HSEBYP together takes both, while a
    // write that clears HSEON still keeps the old HSEBYP.
    if (old & RCC_CR_HSEON) v = (v & ~RCC_CR_HSEBYP) | (old & RCC_CR_HSEBYP);  // HSEBYP only with HSE off

    if (!(v & RCC_CR_PLLON) && (old & RCC_CR_PLLON) && pllInUse()) {
        noteOnce(kNotePllOff, "PLLON cannot be cleared while the PLL clocks the system");
        v |= RCC_CR_PLLON;
    }
    if ((v & RCC_CR_PLLON) && !(old & RCC_CR_PLLON)) {
        pllLocked_.scheduleIn(kPllLock);
        // The PLL settings are frozen at this moment, and checkPll reads this copy, so it has to
        // be set first.
        pllConfig_ = (*RCC).PLLCFGR.value;
        checkPll();
    }
    if (!(v & RCC_CR_PLLON)) {
        v &= ~RCC_CR_PLLRDY;
        pllLocked_.cancel();
    }

    // The I2S PLL feeds none of the clocks in recompute, so its configuration needs no latch.
    if ((v & RCC_CR_PLLI2SON) && !(old & RCC_CR_PLLI2SON)) plli2sLocked_.scheduleIn(kPllLock);
    if (!(v & RCC_CR_PLLI2SON)) {
        v &= ~RCC_CR_PLLI2SRDY;
        plli2sLocked_.cancel();
    }
    (*RCC).CR.value = v;
}

// Reports settings out of range but does not refuse them. M 16 and N 192 give a 1 MHz input and a
// 192 MHz VCO, which pass with R 2. M 0 is kept out of the division and then fails the test for M
// below 2.
void RccModel::checkPll() {
    const std::uint32_t cfg = pllConfig_;
    const std::uint32_t m = cfg & RCC_PLLCFGR_PLLM;
    const std::uint32_t n = (cfg & RCC_PLLCFGR_PLLN) >> RCC_PLLCFGR_PLLN_Pos;
    const std::uint32_t r = (cfg & RCC_PLLCFGR_PLLR) >> RCC_PLLCFGR_PLLR_Pos;
    const std::uint64_t in = m ? kHsiHz / m : 0;
    const std::uint64_t vco = in * n;
    if (m < 2 || n < 50 || n > 432 || r < 2 || in < 950'000 || in > 2'100'000 || vco < 100'000'000 ||
        vco > 432'000'000)
        noteOnce(kNotePllRange, "PLL configured outside the data sheet's ranges (M " + std::to_string(m) +
                                    ", N " + std::to_string(n) + ", R " + std::to_string(r) + ")");
}

void RccModel::writeCfgr(std::uint32_t value) {
    (*RCC).CFGR.value = (value & ~RCC_CFGR_SWS) | ((*RCC).CFGR.value & RCC_CFGR_SWS);
    switchSystemClock();
    // Needed even when the source stays the same, because the prescalers may have changed. After a
    // switch this second pass finds equal clocks and tells nobody.
    recompute();
}

// SW is what firmware asks for and SWS is what runs. If SW becomes 2 while PLLRDY is clear, this
// returns without effect; the lock event calls it again 100 us later, and SWS then becomes 2.
void RccModel::switchSystemClock() {
    const std::uint32_t sw = (*RCC).CFGR.value & RCC_CFGR_SW;
    const std::uint32_t sws = ((*RCC).CFGR.value & RCC_CFGR_SWS) >> 2;
    if (sw == sws) return;
    const std::uint32_t cr = (*RCC).CR.value;
    // SW 2 and 3 are two outputs of the same PLL and share its ready flag.
    const bool ready = sw == 0 ? (cr & RCC_CR_HSIRDY) : sw == 1 ? (cr & RCC_CR_HSERDY) : (cr & RCC_CR_PLLRDY);
    if (!ready) return;  // the switch happens once the source is ready
    (*RCC).CFGR.value = ((*RCC).CFGR.value & ~RCC_CFGR_SWS) | (sw << 2);
    recompute();
}

// LSION and RMVF are the bits taken from the write. RMVF acts as a pulse and is not stored, and
// LSIRDY follows LSION directly.
void RccModel::writeCsr(std::uint32_t value) {
    std::uint32_t v = (*RCC).CSR.value;
    v = (v & ~RCC_CSR_LSION) | (value & RCC_CSR_LSION);
    // The 32 kHz LSI starts within tens of microseconds; nothing here waits for it.
    v = (v & RCC_CSR_LSION) ? (v | RCC_CSR_LSIRDY) : (v & ~RCC_CSR_LSIRDY);
    if (value & RCC_CSR_RMVF) v &= ~kResetFlagMask;
    (*RCC).CSR.value = v;
}

void RccModel::writeResetLines(Bus bus, Reg32& reg, std::uint32_t value) {
    // A line that was already high does not reset its peripheral again: with 0x1 stored, writing
    // 0x3 gives a rising mask of 0x2.
    const std::uint32_t rising = value & ~reg.value;
    reg.value = value;
    if (!rising) return;
    // A peripheral held in reset returns to its reset state (and stays there until released, which the
    // models need not enforce: firmware releases the line right away).
    for (PeriphModel* m : periphModels())
        if (m->gate().bus == bus && ((rising >> m->gate().bit) & 1u)) m->reset();
}

// Rebuilds the whole clock tree from CFGR, DCKCFGR and the latched PLL settings, then passes it to
// the core and the peripheral models. Each path that changes one of these inputs in effect has to
// end here.
void RccModel::recompute() {
    const std::uint32_t cfgr = (*RCC).CFGR.value;
    const std::uint32_t pll = pllConfig_;
    BusClocks c;
    switch ((cfgr & RCC_CFGR_SWS) >> 2) {
        case 0:
            c.sysclk = kHsiHz;
            break;
        case 1:
            c.sysclk = 0;  // no crystal: never selected
            break;
        default: {
            const std::uint64_t m = pll & RCC_PLLCFGR_PLLM;
            const std::uint64_t n = (pll & RCC_PLLCFGR_PLLN) >> RCC_PLLCFGR_PLLN_Pos;
            const std::uint64_t src = (pll & RCC_PLLCFGR_PLLSRC) ? 0 : kHsiHz;
            const bool outputR = (cfgr & RCC_CFGR_SWS) == RCC_CFGR_SWS_PLLR;
            // PLLR holds the divisor itself, while PLLP encodes 2, 4, 6 and 8 as 0 to 3. With M
            // 16, N 192 and PLLP 0 the result is 16 MHz * 192 / (16 * 2) = 96 MHz. The product
            // needs 64 bits: with N 432 it is about 6.9e9.
            const std::uint64_t div = outputR ? (pll & RCC_PLLCFGR_PLLR) >> RCC_PLLCFGR_PLLR_Pos
                                              : 2 * (((pll & RCC_PLLCFGR_PLLP) >> RCC_PLLCFGR_PLLP_Pos) + 1);
            c.sysclk = (m && div) ? static_cast<std::uint32_t>(src * n / (m * div)) : 0;
        }
    }
    if (c.sysclk > 100'000'000)
        noteOnce(kNoteSysclk, "SYSCLK " + std::to_string(c.sysclk) + " Hz exceeds the chip's 100 MHz");
    if (c.sysclk == 0) noteOnce(kNoteSwitch, "system clock source gives no clock; keeping the core at 1 Hz");
    const std::uint32_t ppre1 = apbDivisor((cfgr & RCC_CFGR_PPRE1) >> RCC_CFGR_PPRE1_Pos);
    const std::uint32_t ppre2 = apbDivisor((cfgr & RCC_CFGR_PPRE2) >> RCC_CFGR_PPRE2_Pos);
    const bool timpre = (*RCC).DCKCFGR.value & kTimpre;
    c.hclk = c.sysclk / ahbDivisor((cfgr & RCC_CFGR_HPRE) >> RCC_CFGR_HPRE_Pos);
    c.pclk1 = c.hclk / ppre1;
    c.pclk2 = c.hclk / ppre2;
    c.apb1Timers = timerClock(c.hclk, c.pclk1, ppre1, timpre);
    c.apb2Timers = timerClock(c.hclk, c.pclk2, ppre2, timpre);

    const bool changed = c.sysclk != clocks_.sysclk || c.hclk != clocks_.hclk || c.pclk1 != clocks_.pclk1 ||
                         c.pclk2 != clocks_.pclk2 || c.apb1Timers != clocks_.apb1Timers ||
                         c.apb2Timers != clocks_.apb2Timers;
    // Stored before the models are told, so that a model calling busClocks() from clocksChanged
    // sees the new values.
    clocks_ = c;
    // The core clock is held at 1 Hz or more, while clocks_ keeps the true 0.
    if (c.hclk != coreClockHz()) setCoreClockHz(c.hclk ? c.hclk : 1);
    if (!changed) return;
    for (PeriphModel* m : periphModels()) m->clocksChanged();
}

// ---- host side ------------------------------------------------------------------------------------------

const BusClocks& busClocks() {
    return rccModel().clocks();
}

void setResetFlags(std::uint32_t flags) {
    rccModel().setResetFlags(flags);
}

}  // namespace vmcu
