// Independent watchdog, unique device ID, flash interface and power control.
#include "system_models.h"

#include <algorithm>

#include "rcc_model.h"
#include "vmcu/cpu.h"
#include "vmcu/mcu.h"

namespace vmcu {

// ---- IWDG -----------------------------------------------------------------------------------------------

namespace {
constexpr unsigned kKr = VMCU_REG(IWDG_TypeDef, KR);
constexpr unsigned kPr = VMCU_REG(IWDG_TypeDef, PR);
constexpr unsigned kRlr = VMCU_REG(IWDG_TypeDef, RLR);
constexpr unsigned kIwdgSr = VMCU_REG(IWDG_TypeDef, SR);

constexpr std::uint64_t kLsiHz = 32'000;
// PR and RLR reach the watchdog's own clock domain within five LSI periods.
constexpr Ticks kRegisterUpdate = 5 * kTicksPerSecond / kLsiHz;

enum IwdgNote : unsigned { kNoteLocked, kNoteKey };
}  // namespace

// Expiry ends the run through mcu().stop and leaves the models as they are. The two other events
// just drop the update flags that firmware polls after writing PR or RLR.
IwdgModel::IwdgModel()
    : PeriphModel("IWDG", {}),
      expiry_([] {
          boardLog("IWDG: counter reached 0: watchdog reset");
          mcu().stop(StopReason::WatchdogReset);
      }),
      prescalerUpdated_([] { (*IWDG).SR.value &= ~IWDG_SR_PVU; }),
      reloadUpdated_([] { (*IWDG).SR.value &= ~IWDG_SR_RVU; }) {
    bindRegisters((*IWDG), this);
    reset();
}

// This is the one place that stops a started watchdog; no key does. The defaults are the shortest
// divider, 4, and the full count 0xFFF.
void IwdgModel::reset() {
    forgetNotes();
    expiry_.cancel();
    prescalerUpdated_.cancel();
    reloadUpdated_.cancel();
    clearRegisters((*IWDG));
    (*IWDG).RLR.value = 0xFFF;
    started_ = false;
    unlocked_ = false;
    divider_ = 4;
    count_ = 0xFFF;
    countSince_ = now();
}

// The counter is not ticked but worked out from the time since it was last set. From 4095 with
// divider 4, 1 ms is 32 LSI periods or 8 steps, which leaves 4087. Before the start it stands
// still at count_, and it stops at 0 instead of wrapping.
std::uint32_t IwdgModel::counterNow() const {
    if (!started_) return count_;
    const std::uint64_t elapsed =
        (now() - countSince_) * kLsiHz / (std::uint64_t{divider_} * kTicksPerSecond);
    return count_ > elapsed ? static_cast<std::uint32_t>(count_ - elapsed) : 0;
}

// Sets a new base for counterNow and a matching expiry; the two must change together. A count of
// 4095 with divider 4 lasts 4096 * 4 / 32000 s = 512 ms.
void IwdgModel::restart(std::uint32_t count) {
    count_ = count;
    countSince_ = now();
    // The reset comes as the counter passes 0: count + 1 periods of the divided LSI.
    const std::uint64_t num = (std::uint64_t{count} + 1) * divider_ * kTicksPerSecond;
    // Rounded up, so that the reset does not come before the last period is over.
    expiry_.scheduleAt(countSince_ + (num + kLsiHz - 1) / kLsiHz);
}

std::uint32_t IwdgModel::onRead(unsigned index, Reg32& reg) {
    if (index == kKr) return 0;  // write-only
    return reg.value;
}

bool IwdgModel::writeRepeats(unsigned index, const Reg32&, std::uint32_t value) const {
    // A reload only sets the next expiry from the moment it is made.
    return index == kKr && (value & 0xFFFFu) == 0xAAAA;
}

// The usual order is 0x5555 to unlock, then PR and RLR, then 0xAAAA to load the count, with 0xCCCC
// to start. Each key other than 0x5555 locks PR and RLR again.
void IwdgModel::onWrite(unsigned index, Reg32& reg, std::uint32_t value) {
    switch (index) {
        case kKr:
            switch (value & 0xFFFFu) {
                case 0x5555:
                    unlocked_ = true;
                    return;
                case 0xAAAA:
                    unlocked_ = false;
                    // A reload is what brings RLR into the counter. Before the start it just sets
                    // the count to begin from.
                    if (started_)
                        restart((*IWDG).RLR.value);
                    else
                        count_ = (*IWDG).RLR.value;
                    return;
                case 0xCCCC:
                    unlocked_ = false;
                    // Writing the start key again does not reload a running watchdog.
                    if (!started_) {
                        // Starting the watchdog forces the LSI on; nothing stops it again but a reset.
                        started_ = true;
                        (*RCC).CSR.value |= RCC_CSR_LSION | RCC_CSR_LSIRDY;
                        // Starts from count_, not from RLR. If RLR was written but not loaded with
                        // 0xAAAA, the first period still uses the earlier count.
                        restart(count_);
                    }
                    return;
                default:
                    // Any other key (0x0000 is the usual one) write-protects PR and RLR again.
                    unlocked_ = false;
                    return;
            }
        case kPr:
        case kRlr:
            if (!unlocked_) {
                noteOnce(kNoteLocked, "PR/RLR written without the 0x5555 key: ignored");
                return;
            }
            if (index == kPr) {
                // Must be read before divider_ changes, because counterNow divides by it. The
                // count then goes on from the same value at the new rate: with 1000 left, going
                // from divider 4 to 8 doubles the remaining time.
                const std::uint32_t count = counterNow();
                reg.value = value & IWDG_PR_PR;
                // PR 0 to 6 gives 4 to 256, and 7 is treated like 6.
                divider_ = 4u << std::min<std::uint32_t>(reg.value, 6);
                if (started_) restart(count);
                (*IWDG).SR.value |= IWDG_SR_PVU;
                // The new divider is already in use. PVU just stays visible for five LSI periods,
                // about 156 us, to firmware that polls it.
                prescalerUpdated_.scheduleIn(kRegisterUpdate);
            } else {
                reg.value = value & IWDG_RLR_RL;
                (*IWDG).SR.value |= IWDG_SR_RVU;
                // The running count is left alone; the new value waits for the next 0xAAAA.
                reloadUpdated_.scheduleIn(kRegisterUpdate);
            }
            return;
        case kIwdgSr:
            return;  // read-only
        default:
            reg.value = value;
    }
}

// ---- UID ------------------------------------------------------------------------------------------------

std::uint32_t UniqueId::word(unsigned i) const {
    if (i > 2) return 0;
    return static_cast<std::uint32_t>(bytes_[4 * i]) | static_cast<std::uint32_t>(bytes_[4 * i + 1]) << 8 |
           static_cast<std::uint32_t>(bytes_[4 * i + 2]) << 16 |
           static_cast<std::uint32_t>(bytes_[4 * i + 3]) << 24;
}

// Created at first use, so it does not depend on the order in which other static objects are
// built.
UniqueId& uniqueId() {
    static UniqueId id;
    return id;
}

UidModel::UidModel() : PeriphModel("UID", {}) {
    bindRegisters((*UID), this);
}

// The ID is fetched at each read and not copied into the registers, so a change to uniqueId()
// shows at once.
std::uint32_t UidModel::onRead(unsigned index, Reg32&) {
    return uniqueId().word(index);
}

void UidModel::onWrite(unsigned, Reg32&, std::uint32_t) {
    note("write to the read-only unique ID ignored");
}

// ---- FLASH ----------------------------------------------------------------------------------------------

namespace {
constexpr unsigned kAcr = VMCU_REG(FLASH_TypeDef, ACR);
constexpr unsigned kKeyr = VMCU_REG(FLASH_TypeDef, KEYR);
constexpr unsigned kOptkeyr = VMCU_REG(FLASH_TypeDef, OPTKEYR);
constexpr unsigned kFlashSr = VMCU_REG(FLASH_TypeDef, SR);
constexpr unsigned kFlashCr = VMCU_REG(FLASH_TypeDef, CR);
constexpr unsigned kOptcr = VMCU_REG(FLASH_TypeDef, OPTCR);

enum FlashNote : unsigned { kNoteLatency, kNoteProgram, kNoteLockedCr, kNoteOptions };
}  // namespace

FlashModel::FlashModel() : PeriphModel("FLASH", {}) {
    bindRegisters((*FLASH), this);
    reset();
}

// Locks CR again and forgets a half-entered key sequence.
void FlashModel::reset() {
    forgetNotes();
    clearRegisters((*FLASH));
    (*FLASH).CR.value = FLASH_CR_LOCK;
    (*FLASH).OPTCR.value = 0x0FFFAAEDu;
    keyStage_ = 0;
}

void FlashModel::checkLatency() {
    // Highest HCLK per wait-state count at 2.7 to 3.6 V.
    static constexpr std::uint32_t kMaxHz[] = {30'000'000, 64'000'000, 90'000'000};
    const std::uint32_t latency = (*FLASH).ACR.value & FLASH_ACR_LATENCY;
    const std::uint32_t hclk = busClocks().hclk;
    // The first test also guards the table, which has entries for 0 to 2 wait states. At an HCLK
    // of 96 MHz, 2 wait states exceed their 90 MHz and are reported, while 3 or more pass
    // unchecked.
    if (latency < 3 && hclk > kMaxHz[latency])
        noteOnce(kNoteLatency, std::to_string(latency) + " wait states are too few for HCLK " +
                                   std::to_string(hclk) + " Hz (the data sheet asks for " +
                                   (hclk > 90'000'000 ? "3" : "more") + ")");
}

void FlashModel::onWrite(unsigned index, Reg32& reg, std::uint32_t value) {
    switch (index) {
        case kAcr:
            reg.value =
                value & 0x1F0Fu & ~(FLASH_ACR_ICRST | FLASH_ACR_DCRST);  // the cache resets are pulses
            checkLatency();
            return;
        case kKeyr:
            // keyStage_ is 0 while the first key is awaited and 1 while the second is. CR opens
            // when the second directly follows the first.
            if (keyStage_ == 0 && value == FLASH_KEY1) {
                keyStage_ = 1;
            } else if (keyStage_ == 1 && value == FLASH_KEY2) {
                (*FLASH).CR.value &= ~FLASH_CR_LOCK;
                keyStage_ = 0;
            } else {
                keyStage_ = 0;  // a wrong key keeps CR locked until the next reset
            }
            return;
        case kOptkeyr:
            noteOnce(kNoteOptions, "option bytes are not modelled");
            return;
        case kFlashSr:
            // Writing 0x10 clears just bit 4, and writing 0 changes nothing.
            reg.value &= ~(value & 0x1F3u);  // flags clear by writing 1
            return;
        case kFlashCr:
            // LOCK is tested on the stored value, so a write cannot unlock CR by leaving the bit
            // out; that takes the keys in KEYR.
            if (reg.value & FLASH_CR_LOCK) {
                noteOnce(kNoteLockedCr, "CR written while locked: ignored");
                return;
            }
            if (value & (FLASH_CR_STRT | FLASH_CR_PG))
                noteOnce(kNoteProgram, "programming and erasing the internal flash are not modelled");
            // STRT is dropped because no operation follows that would clear it later. The mask
            // lets LOCK through, so firmware can close CR again with a plain write.
            reg.value = (value & ~FLASH_CR_STRT) & 0x8301037Fu;
            return;
        case kOptcr:
            noteOnce(kNoteOptions, "option bytes are not modelled");
            return;
        default:
            reg.value = value;
    }
}

// ---- PWR ------------------------------------------------------------------------------------------------

namespace {
constexpr unsigned kPwrCr = VMCU_REG(PWR_TypeDef, CR);
constexpr unsigned kPwrCsr = VMCU_REG(PWR_TypeDef, CSR);
constexpr std::uint32_t kPwrCrReset = 0x0000C000u;  // regulator scale 1

enum PwrNote : unsigned { kNoteScale, kNoteModes };
}  // namespace

// The gate ties this model to bit 28 of the APB1 registers, so writing 0x10000000 to APB1RSTR
// calls reset() through the RCC model.
PwrModel::PwrModel() : PeriphModel("PWR", {Bus::Apb1, 28}) {
    bindRegisters((*PWR), this);
    reset();
}

void PwrModel::reset() {
    forgetNotes();
    clearRegisters((*PWR));
    (*PWR).CR.value = kPwrCrReset;
}

// VOS is a two-bit field and indexes both tables, with 0 treated like scale 3. With VOS 2, a
// SYSCLK of 96 MHz is above the 84 MHz of scale 2 and is reported; the setting itself is still
// accepted.
void PwrModel::checkScale() {
    // Highest SYSCLK per regulator scale (VOS 1: scale 3, 2: scale 2, 3: scale 1).
    static constexpr std::uint32_t kMaxHz[] = {64'000'000, 64'000'000, 84'000'000, 100'000'000};
    static constexpr unsigned kScale[] = {3, 3, 2, 1};
    const std::uint32_t vos = ((*PWR).CR.value & PWR_CR_VOS) >> PWR_CR_VOS_Pos;
    if (busClocks().sysclk > kMaxHz[vos])
        noteOnce(kNoteScale, "SYSCLK " + std::to_string(busClocks().sysclk) +
                                 " Hz is above what regulator scale " + std::to_string(kScale[vos]) +
                                 " allows");
}

std::uint32_t PwrModel::onRead(unsigned index, Reg32& reg) {
    // Added to the returned value and not stored, so firmware that waits for VOSRDY after changing
    // VOS goes on at its first read.
    if (index == kPwrCsr) return reg.value | PWR_CSR_VOSRDY;  // the regulator settles at once
    return reg.value;
}

void PwrModel::onWrite(unsigned index, Reg32& reg, std::uint32_t value) {
    checkClock();
    if (index == kPwrCr) {
        if (value & (PWR_CR_PDDS | PWR_CR_LPDS)) noteOnce(kNoteModes, "low-power modes are not modelled");
        // CWUF and CSBF are commands rather than state, so they are masked out and read back as 0.
        reg.value = value & ~(PWR_CR_CWUF | PWR_CR_CSBF) & 0x000FEFFFu;
        checkScale();
        return;
    }
    if (index == kPwrCsr) {
        // The status flags in the other bits keep their value whatever firmware writes to them.
        reg.value = (reg.value & ~0x0300u) | (value & 0x0300u);  // EWUP and BRE are the writable bits
        return;
    }
    reg.value = value;
}

}  // namespace vmcu
