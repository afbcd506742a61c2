// General-purpose timers.
//
// The counter is not stepped: its value is computed from the time since the last restart, and Events are
// scheduled only for the moments that change something visible (an overflow, a compare match).
#include "timer_model.h"

#include "rcc_model.h"

namespace vmcu {

namespace {
constexpr unsigned kCr1 = VMCU_REG(TIM_TypeDef, CR1);
constexpr unsigned kCr2 = VMCU_REG(TIM_TypeDef, CR2);
constexpr unsigned kSmcr = VMCU_REG(TIM_TypeDef, SMCR);
constexpr unsigned kDier = VMCU_REG(TIM_TypeDef, DIER);
constexpr unsigned kSr = VMCU_REG(TIM_TypeDef, SR);
constexpr unsigned kEgr = VMCU_REG(TIM_TypeDef, EGR);
constexpr unsigned kCcmr1 = VMCU_REG(TIM_TypeDef, CCMR1);
constexpr unsigned kCcmr2 = VMCU_REG(TIM_TypeDef, CCMR2);
constexpr unsigned kCcer = VMCU_REG(TIM_TypeDef, CCER);
constexpr unsigned kCnt = VMCU_REG(TIM_TypeDef, CNT);
constexpr unsigned kPsc = VMCU_REG(TIM_TypeDef, PSC);
constexpr unsigned kArr = VMCU_REG(TIM_TypeDef, ARR);
constexpr unsigned kCcr1 = VMCU_REG(TIM_TypeDef, CCR1);
constexpr unsigned kCcr4 = VMCU_REG(TIM_TypeDef, CCR4);
constexpr unsigned kBdtr = VMCU_REG(TIM_TypeDef, BDTR);

// Output-compare modes (OCxM).
enum OcMode : unsigned {
    kFrozen,
    kActiveOnMatch,
    kInactiveOnMatch,
    kToggle,
    kForceLow,
    kForceHigh,
    kPwm1,
    kPwm2
};

enum NoteKey : unsigned { kNoteDirection, kNoteSlave, kNoteCapture, kNoteEgr };

// The flags that share compareIrq. TIF is among them, while UIF is left out because
// raiseInterrupts() sends it to updateIrq.
constexpr std::uint32_t kCompareFlags =
    TIM_SR_CC1IF | TIM_SR_CC2IF | TIM_SR_CC3IF | TIM_SR_CC4IF | TIM_SR_TIF;
}  // namespace

TimerModel::TimerModel(const TimerInstance& instance)
    : PeriphModel(instance.name, instance.gate),
      instance_(instance),
      regs_(*instance_.regs),
      overflow_([this] { overflow(); }) {
    // Each callback captures its own channel by value and passes the event's scheduled time on, so
    // an output edge carries the exact moment of the match.
    for (unsigned ch = 0; ch < 4; ++ch)
        compare_[ch] = std::make_unique<Event>([this, ch] { compareMatch(ch, compare_[ch]->when()); });
    // Channels count from 1 in the pin table and from 0 in every array here. The routes must be in
    // place before reset(), which already drives the outputs.
    for (const auto& p : instance_.pins) outputs_[p.channel - 1].route(pinOf(p.pin), p.pin.af);
    bindRegisters(regs_, this);
    reset();
}

void TimerModel::reset() {
    forgetNotes();
    overflow_.cancel();
    for (auto& e : compare_) e->cancel();
    clearRegisters(regs_);
    // ARR starts at the full range, not at the zero that clearRegisters() leaves: 0xFFFF on a
    // 16-bit timer, 0xFFFFFFFF on a wide one.
    regs_.ARR.value = maxCount();
    clockHz_ = instance_.apb2 ? busClocks().apb2Timers : busClocks().apb1Timers;
    origin_ = 0;
    base_ = stopped_ = 0;
    prescaler_ = 1;
    reloadShadow_ = maxCount();
    compareShadow_ = {};
    reference_ = {};
    for (auto& o : outputs_) o.set(false, false);
}

std::uint32_t TimerModel::reload() const {
    return (regs_.CR1.value & TIM_CR1_ARPE) ? reloadShadow_ : regs_.ARR.value;
}

std::uint32_t TimerModel::compareValue(unsigned ch) const {
    return ocPreload(ch) ? compareShadow_[ch] : ccr(ch).value;
}

// CCMR1 holds channels 0 and 1, CCMR2 holds 2 and 3, with one byte per channel. For ch = 3 the
// shift is 8 * 1 + 4 = 12, which picks bits 12 to 14 of CCMR2.
unsigned TimerModel::ocMode(unsigned ch) const {
    const std::uint32_t ccmr = ch < 2 ? regs_.CCMR1.value : regs_.CCMR2.value;
    return (ccmr >> (8 * (ch & 1) + 4)) & 7u;
}

bool TimerModel::ocPreload(unsigned ch) const {
    const std::uint32_t ccmr = ch < 2 ? regs_.CCMR1.value : regs_.CCMR2.value;
    return (ccmr >> (8 * (ch & 1) + 3)) & 1u;
}

bool TimerModel::isOutput(unsigned ch) const {
    const std::uint32_t ccmr = ch < 2 ? regs_.CCMR1.value : regs_.CCMR2.value;
    return ch < instance_.channels && ((ccmr >> (8 * (ch & 1))) & 3u) == 0;
}

// Elapsed time is kept as ticks times clock Hz, so no fraction is lost before the single division.
// One second after a restart at 1 MHz with prescaler_ 1000, the difference is kTicksPerSecond *
// 1000000, and the division gives 1000 counts.
std::uint32_t TimerModel::counter() const {
    if (!running() || clockHz_ == 0) return stopped_;
    const Wide scaled = static_cast<Wide>(now()) * clockHz_;
    // The subtraction below is unsigned and would wrap to a huge count if the origin lay ahead of
    // the current time.
    if (scaled <= origin_) return base_;
    const Wide counts = (scaled - origin_) / (static_cast<Wide>(kTicksPerSecond) * prescaler_);
    // Events keep the counter within its period; the modulo only guards a read from inside another event.
    const std::uint64_t top = (base_ > reload() ? maxCount() : reload());
    return static_cast<std::uint32_t>((base_ + static_cast<std::uint64_t>(counts)) % (top + 1));
}

// Rounds up, so that the counter has really reached the count when the event runs. With num = 10
// and clockHz_ = 3 the result is 4: at tick 3 the scaled time is 9, still short of 10. clockHz_
// must not be 0 here; schedule() checks that first.
Ticks TimerModel::timeAtCount(std::uint64_t counts) const {
    const Wide num = origin_ + static_cast<Wide>(counts) * kTicksPerSecond * prescaler_;
    return static_cast<Ticks>((num + clockHz_ - 1) / clockHz_);
}

// The origin is scaled by clockHz_, so a new clock rate must be stored before this call. Any part
// of a count already gathered in the prescaler is dropped.
void TimerModel::restartAt(std::uint32_t count) {
    origin_ = static_cast<Wide>(now()) * clockHz_;
    base_ = stopped_ = count;
}

// Rebuilds the events from origin_, base_ and the registers, so it has to follow any change to
// these that moves an overflow or a match. With the timer stopped or unclocked it leaves nothing
// pending.
void TimerModel::schedule() {
    overflow_.cancel();
    for (auto& e : compare_) e->cancel();
    if (!running() || clockHz_ == 0) return;
    // A counter already above the reload value misses it and runs on to the full range. With ARR =
    // 100 and base_ = 500, a 16-bit timer wraps after 65535.
    const std::uint64_t top = base_ > reload() ? maxCount() : reload();
    overflow_.scheduleAt(timeAtCount(top + 1 - base_));
    for (unsigned ch = 0; ch < instance_.channels; ++ch) {
        if (!isOutput(ch)) continue;
        const unsigned mode = ocMode(ch);
        // Frozen and forced outputs do not move on a match, so such a channel needs an event only
        // when its interrupt is enabled. The shift is ch + 1 because bit 0 of DIER belongs to the
        // update interrupt.
        const bool matters = (mode != kFrozen && mode != kForceLow && mode != kForceHigh) ||
                             ((regs_.DIER.value >> (ch + 1)) & 1u);
        const std::uint32_t cmp = compareValue(ch);
        // A compare value above top is not reached in this period, so PWM mode 1 then stays active
        // throughout. A value of 0 never passes cmp > base_ and is handled in overflow() instead.
        if (matters && cmp > base_ && cmp <= top) compare_[ch]->scheduleAt(timeAtCount(cmp - base_));
    }
}

void TimerModel::overflow() {
    // Exactly one period after the last restart, whatever the moment this runs.
    const Ticks when = overflow_.when();
    // The finished period must be measured with the old reload and prescaler, so the origin moves
    // before updateEvent() loads new ones. With base_ = 0 and top = 999 it advances by 1000
    // counts.
    const std::uint64_t top = base_ > reload() ? maxCount() : reload();
    origin_ += static_cast<Wide>(top + 1 - base_) * kTicksPerSecond * prescaler_;
    base_ = stopped_ = 0;
    // Runs before the channels are refreshed, so that the new period starts with the newly loaded
    // compare values.
    updateEvent(true);
    for (unsigned ch = 0; ch < instance_.channels; ++ch) {
        refreshReference(ch, 0);
        refreshOutput(ch, when);
        // A compare value of 0 matches as the counter wraps.
        if (isOutput(ch) && compareValue(ch) == 0 &&
            (ocMode(ch) != kFrozen || ((regs_.DIER.value >> (ch + 1)) & 1u)))
            compareMatch(ch, when);
    }
    // One-pulse mode stops at an update event, so UDIS keeps the timer running. base_ and stopped_
    // are already 0, and schedule() then only cancels what is pending.
    if ((regs_.CR1.value & TIM_CR1_OPM) && !(regs_.CR1.value & TIM_CR1_UDIS)) regs_.CR1.value &= ~TIM_CR1_CEN;
    schedule();
    raiseInterrupts();
}

// UDIS blocks the whole event, both the loading of the shadows and the flag. The shadows are
// loaded even for channels without preload, where compareValue() ignores them.
void TimerModel::updateEvent(bool fromOverflow) {
    if (regs_.CR1.value & TIM_CR1_UDIS) return;
    // Shadow registers take their preload values.
    prescaler_ = (regs_.PSC.value & 0xFFFFu) + 1;
    reloadShadow_ = regs_.ARR.value;
    for (unsigned ch = 0; ch < 4; ++ch) compareShadow_[ch] = ccr(ch).value;
    // URS keeps a software update from setting UIF, but an overflow sets it regardless.
    if (fromOverflow || !(regs_.CR1.value & TIM_CR1_URS)) regs_.SR.value |= TIM_SR_UIF;
}

// Sets the flag in every mode, then applies what the match does to the reference. In PWM mode 1
// with a compare value of 300, the output is active for counts 0 to 299 and this call ends it at
// 300.
void TimerModel::compareMatch(unsigned ch, Ticks when) {
    regs_.SR.value |= TIM_SR_CC1IF << ch;
    switch (ocMode(ch)) {
        case kActiveOnMatch:
            reference_[ch] = true;
            break;
        case kInactiveOnMatch:
            reference_[ch] = false;
            break;
        case kToggle:
            reference_[ch] = !reference_[ch];
            break;
        case kPwm1:
            reference_[ch] = false;
            break;
        case kPwm2:
            reference_[ch] = true;
            break;
        default:
            break;
    }
    refreshOutput(ch, when);
    raiseInterrupts();
}

void TimerModel::refreshReference(unsigned ch, std::uint32_t count) {
    switch (ocMode(ch)) {
        case kForceLow:
            reference_[ch] = false;
            break;
        case kForceHigh:
            reference_[ch] = true;
            break;
        case kPwm1:
            // A compare value of 0 gives a reference that is never active, since no count is below
            // 0.
            reference_[ch] = count < compareValue(ch);
            break;
        case kPwm2:
            reference_[ch] = count >= compareValue(ch);
            break;
        default:
            break;  // frozen and match modes change only on a match
    }
}

void TimerModel::refreshOutput(unsigned ch, Ticks when) {
    // CCER has four bits per channel, so after the shift bit 0 is the enable and bit 1 the
    // polarity. For ch = 1 these are bits 4 and 5 of the register.
    const std::uint32_t ccer = regs_.CCER.value >> (4 * ch);
    const bool enabled =
        isOutput(ch) && (ccer & 1u) && (!instance_.advanced || (regs_.BDTR.value & TIM_BDTR_MOE));
    // The comparison works as an exclusive or: a set polarity bit inverts the reference.
    outputs_[ch].set(enabled, reference_[ch] != ((ccer >> 1) & 1u), when);
}

void TimerModel::refreshChannels(std::uint32_t count, Ticks when) {
    for (unsigned ch = 0; ch < instance_.channels; ++ch) {
        refreshReference(ch, count);
        refreshOutput(ch, when);
    }
}

// Clears no flag, so a flag that stays set raises the interrupt again at the next call. It must
// follow each change to SR or DIER that can make a pair active.
void TimerModel::raiseInterrupts() {
    const std::uint32_t active = regs_.SR.value & regs_.DIER.value;
    if (active & TIM_SR_UIF) raise(instance_.updateIrq);
    if (active & kCompareFlags) raise(instance_.compareIrq);
}

std::uint32_t TimerModel::onRead(unsigned index, Reg32& reg) {
    // The stored CNT register is not kept up to date while counting, so the value has to be
    // computed here.
    if (index == kCnt) return counter();
    if (index == kEgr) return 0;
    return reg.value;
}

bool TimerModel::countsTime(unsigned index) const {
    return index == kCnt;
}

void TimerModel::onWrite(unsigned index, Reg32& reg, std::uint32_t value) {
    checkClock();
    switch (index) {
        case kCr1: {
            const bool wasRunning = running();
            // Taken before CR1 changes, because counter() returns the old stopped_ value once CEN
            // is clear.
            const std::uint32_t count = counter();
            if (value & (TIM_CR1_DIR | TIM_CR1_CMS))
                noteOnce(kNoteDirection, "down and centre-aligned counting are not modelled; counting up");
            reg.value = value & 0x3FFu;
            if (running() && !wasRunning)
                restartAt(stopped_);
            else if (!running() && wasRunning)
                stopped_ = count;
            schedule();  // ARPE or UDIS may have changed the moments that matter
            return;
        }
        case kCr2:
        case kSmcr:
            if (value) noteOnce(kNoteSlave, "master/slave modes and triggers are not modelled");
            reg.value = value;
            return;
        case kDier:
            reg.value = value & 0x5FFFu;
            schedule();
            raiseInterrupts();
            return;
        case kSr:
            reg.value &= value;  // flags clear by writing 0; writing 1 leaves them
            raiseInterrupts();
            return;
        case kEgr: {
            if (value & TIM_EGR_UG) {
                // Re-initialises the counter and prescaler and loads the shadow registers.
                restartAt(0);
                updateEvent(false);
                refreshChannels(0, now());
            }
            // The CCxG bits of EGR sit at the same positions as the CCxIF bits of SR, so one mask
            // serves both.
            for (unsigned ch = 0; ch < instance_.channels; ++ch)
                if (value & (TIM_SR_CC1IF << ch)) regs_.SR.value |= TIM_SR_CC1IF << ch;
            if (value & (1u << 6)) regs_.SR.value |= TIM_SR_TIF;
            if (value & ~0x5Fu) noteOnce(kNoteEgr, "EGR bits other than UG, CCxG and TG are not modelled");
            schedule();
            raiseInterrupts();
            return;
        }
        case kCcmr1:
        case kCcmr2: {
            reg.value = value & 0xFFFFu;
            const unsigned first = index == kCcmr1 ? 0 : 2;
            const std::uint32_t count = counter();
            for (unsigned ch = first; ch < first + 2 && ch < instance_.channels; ++ch) {
                if (!isOutput(ch)) noteOnce(kNoteCapture, "input capture is not modelled");
                refreshReference(ch, count);
                refreshOutput(ch, now());
            }
            schedule();
            return;
        }
        // These registers affect only how the reference reaches the pins, not when matches happen,
        // so no rescheduling is needed.
        case kCcer:
        case kBdtr:
            reg.value = value & 0xFFFFu;
            for (unsigned ch = 0; ch < instance_.channels; ++ch) refreshOutput(ch, now());
            return;
        case kCnt: {
            const std::uint32_t count = value & maxCount();
            if (running())
                restartAt(count);
            else
                stopped_ = count;
            refreshChannels(count, now());
            schedule();
            return;
        }
        case kPsc:
            reg.value = value & 0xFFFFu;  // takes effect at the next update event
            return;
        case kArr:
            reg.value = value & maxCount();
            // With ARPE set the new value waits in the register until updateEvent() copies it, so
            // the current period keeps its end.
            if (!(regs_.CR1.value & TIM_CR1_ARPE)) schedule();
            return;
        default:
            if (index >= kCcr1 && index <= kCcr4) {
                const unsigned ch = index - kCcr1;
                reg.value = value & maxCount();
                // With preload on, the active compare value is still the shadow, and neither the
                // output nor the events change before the next update event.
                if (!ocPreload(ch)) {
                    refreshReference(ch, counter());
                    refreshOutput(ch, now());
                    schedule();
                }
                return;
            }
            reg.value = value;
    }
}

void TimerModel::clocksChanged() {
    const std::uint32_t hz = instance_.apb2 ? busClocks().apb2Timers : busClocks().apb1Timers;
    if (hz == clockHz_) return;
    // The count so far must be worked out at the old rate. Storing the new rate first would
    // measure the time already elapsed at the wrong speed.
    const std::uint32_t count = counter();
    clockHz_ = hz;
    if (running()) {
        restartAt(count);
        schedule();
    }
}

}  // namespace vmcu
