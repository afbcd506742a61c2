// SPI controllers (master mode) and the bus of devices behind them.
#include <algorithm>

#include "rcc_model.h"
#include "spi_model.h"
#include "vmcu/mcu.h"

namespace vmcu {

// ---- SpiBus ---------------------------------------------------------------------------------------------

struct SpiBus::Slot final : PinWatcher {
    // Not owned: the device must outlive its slot, so it has to be detached before it is
    // destroyed.
    SpiDevice* device = nullptr;
    Pin chipSelect;
    bool selected = false;
    // Chip select is active low, so a low level means selected. A repeated level is dropped, and
    // the device gets one select call for each real change.
    void pinChanged(Pin, bool level, Ticks) override {
        if (selected == !level) return;
        selected = !level;
        device->select(selected);
    }
};

SpiBus::SpiBus() = default;

// The pins hold references to the slots, so the watches must end before the slots are freed.
SpiBus::~SpiBus() {
    for (auto& slot : slots_) pins().unwatch(slot->chipSelect, *slot);
}

// Detaching first gives a device one slot at most; attaching it again moves it to the new pin.
void SpiBus::attach(SpiDevice& device, Pin chipSelect) {
    detach(device);
    auto slot = std::make_unique<Slot>();
    slot->device = &device;
    slot->chipSelect = chipSelect;
    pins().watch(chipSelect, *slot);
    // The reference is taken before the move, which leaves the local pointer empty. The slot
    // itself does not move in memory, so the pin watch stays valid.
    Slot& s = *slot;
    slots_.push_back(std::move(slot));
    // Picks up the current level: a chip select that is already low selects the device at once.
    s.pinChanged(chipSelect, pins().level(chipSelect), now());
}

void SpiBus::detach(SpiDevice& device) {
    auto it = std::find_if(slots_.begin(), slots_.end(), [&](const auto& s) { return s->device == &device; });
    if (it == slots_.end()) return;
    // Must come before the erase, which destroys the watcher.
    pins().unwatch((*it)->chipSelect, **it);
    slots_.erase(it);
}

// Clocks one byte through each selected device. MISO reads 0xFF when none is selected. Several
// outputs are combined with AND, so 0xF0 and 0x3C read as 0x30.
std::uint8_t SpiBus::exchange(std::uint8_t mosi) {
    std::uint8_t miso = 0xFF;
    unsigned selected = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i]->selected) continue;
        ++selected;
        miso &= slots_[i]->device->exchange(mosi);
    }
    if (selected > 1 && !warnedShared_) {
        warnedShared_ = true;
        boardLog("SPI bus: several devices selected at once; their MISO outputs fight");
    }
    return miso;
}

// ---- SpiModel -------------------------------------------------------------------------------------------

namespace {
constexpr unsigned kCr1 = VMCU_REG(SPI_TypeDef, CR1);
constexpr unsigned kCr2 = VMCU_REG(SPI_TypeDef, CR2);
constexpr unsigned kSr = VMCU_REG(SPI_TypeDef, SR);
constexpr unsigned kDr = VMCU_REG(SPI_TypeDef, DR);
constexpr unsigned kCrcpr = VMCU_REG(SPI_TypeDef, CRCPR);
constexpr unsigned kI2scfgr = VMCU_REG(SPI_TypeDef, I2SCFGR);
constexpr unsigned kI2spr = VMCU_REG(SPI_TypeDef, I2SPR);

constexpr std::uint32_t kErrorFlags = SPI_SR_OVR | SPI_SR_MODF | SPI_SR_CRCERR | SPI_SR_FRE;

enum NoteKey : unsigned {
    kNoteSlave,
    kNoteModes,
    kNoteCrc,
    kNoteI2s,
    kNoteNotRouted,
    kNoteOverrun,
    kNoteNss
};

// Swaps nibbles, then bit pairs, then single bits: 0x01 becomes 0x10, 0x40 and finally 0x80.
std::uint8_t reverse(std::uint8_t b) {
    b = static_cast<std::uint8_t>((b & 0xF0u) >> 4 | (b & 0x0Fu) << 4);
    b = static_cast<std::uint8_t>((b & 0xCCu) >> 2 | (b & 0x33u) << 2);
    return static_cast<std::uint8_t>((b & 0xAAu) >> 1 | (b & 0x55u) << 1);
}
}  // namespace

// The instance is kept by reference and must outlive the model. The pin routes are set up before
// reset(), which already drives the lines through refreshLines.
SpiModel::SpiModel(const SpiInstance& instance)
    : PeriphModel(instance.name, instance.gate),
      instance_(instance),
      regs_(*instance_.regs),
      done_([this] { transferDone(); }) {
    for (const auto& p : instance_.sck) sckLine_.route(pinOf(p), p.af);
    for (const auto& p : instance_.mosi) mosiLine_.route(pinOf(p), p.af);
    bindRegisters(regs_, this);
    reset();
}

void SpiModel::reset() {
    forgetNotes();
    // A frame in flight is dropped; its completion would otherwise set RXNE in the cleared
    // registers.
    done_.cancel();
    clearRegisters(regs_);
    regs_.SR.value = SPI_SR_TXE;
    regs_.CRCPR.value = 7;
    regs_.I2SPR.value = 2;
    tdr_ = shift_ = rdr_ = 0;
    shifting_ = false;
    dataReadWithOvr_ = false;
    statusReadWithModf_ = false;
    refreshLines();
}

bool SpiModel::master() const {
    const std::uint32_t cr1 = regs_.CR1.value;
    return (cr1 & SPI_CR1_SPE) && (cr1 & SPI_CR1_MSTR);
}

// BR 0 to 7 divides the bus clock by 2 to 256. At a PCLK of 50 MHz, BR 1 divides by 4, so 8 bits
// take 32 cycles or 640 ns. The time is taken once when a frame starts, so a later change of clock
// or BR leaves that frame alone.
Ticks SpiModel::frameTime() const {
    const std::uint32_t hz = instance_.apb2 ? busClocks().pclk2 : busClocks().pclk1;
    const std::uint32_t bits = (regs_.CR1.value & SPI_CR1_DFF) ? 16 : 8;
    const std::uint32_t prescaler = 2u << ((regs_.CR1.value & SPI_CR1_BR) >> SPI_CR1_BR_Pos);
    return cyclesToTicks(std::uint64_t{bits} * prescaler, hz);
}

// Needs a free shift register, a word waiting in tdr_ (TXE clear) and an enabled master; otherwise
// it does nothing. Moving the word to shift_ sets TXE again, so firmware can queue the next word
// while this one is shifting.
void SpiModel::startTransfer(Ticks start) {
    if (shifting_ || (regs_.SR.value & SPI_SR_TXE) || !master()) return;
    shift_ = tdr_;
    shifting_ = true;
    regs_.SR.value |= SPI_SR_TXE | SPI_SR_BSY;
    shiftEnd_ = start + frameTime();
    done_.scheduleAt(shiftEnd_);
}

// The whole exchange with the devices happens here, at the end of the frame. Then the received
// word is stored, the next one started and the interrupt conditions checked. shifting_ has to be
// cleared first, or startTransfer would refuse the queued word.
void SpiModel::transferDone() {
    shifting_ = false;
    const bool lsbFirst = regs_.CR1.value & SPI_CR1_LSBFIRST;
    const bool wide = regs_.CR1.value & SPI_CR1_DFF;
    // With no routed pins the receive line reads as all ones.
    std::uint16_t miso = wide ? 0xFFFFu : 0xFFu;
    if (!sckLine_.routed() || !mosiLine_.routed()) {
        noteOnce(kNoteNotRouted,
                 "SCK or MOSI is on no pin (GPIO alternate function not set): devices see nothing");
    } else {
        // Bytes leave in wire order; a device on the bus always reads the wire most significant bit first.
        auto clock = [&](std::uint8_t out) {
            // When sending the least significant bit first, 0x01 puts its 1 on the wire first, so
            // the device must see 0x80. The answer is turned back the same way.
            const std::uint8_t in = bus_.exchange(lsbFirst ? reverse(out) : out);
            return lsbFirst ? reverse(in) : in;
        };
        if (wide) {
            // For 0x1234 the wire carries 0x12 then 0x34, or the low byte 0x34 first when the
            // least significant bit leads. The received bytes are joined in the matching order.
            const std::uint8_t first = clock(static_cast<std::uint8_t>(lsbFirst ? shift_ : shift_ >> 8));
            const std::uint8_t second = clock(static_cast<std::uint8_t>(lsbFirst ? shift_ >> 8 : shift_));
            miso = lsbFirst ? static_cast<std::uint16_t>(second << 8 | first)
                            : static_cast<std::uint16_t>(first << 8 | second);
        } else {
            miso = clock(static_cast<std::uint8_t>(shift_));
        }
    }
    if (regs_.SR.value & SPI_SR_RXNE) {
        regs_.SR.value |= SPI_SR_OVR;  // the unread word stays; the new one is lost
        noteOnce(kNoteOverrun, "receive overrun: a word arrived before the previous one was read");
    } else {
        rdr_ = miso;
        regs_.SR.value |= SPI_SR_RXNE;
    }
    // TXE clear means a word was queued during this frame. It starts at the end of this frame
    // rather than at now(), so back-to-back frames keep their exact timing, and BSY stays set
    // between them.
    if (!(regs_.SR.value & SPI_SR_TXE))
        startTransfer(shiftEnd_);
    else
        regs_.SR.value &= ~SPI_SR_BSY;
    raiseInterrupts();
}

// Depends on SPE, MSTR and CPOL, so it has to run after each change of CR1.
void SpiModel::refreshLines() {
    const bool on = master();
    sckLine_.set(on, regs_.CR1.value & SPI_CR1_CPOL);  // the clock idles at its polarity
    mosiLine_.set(on, true);
}

// Looks at the present flags, not at changes. Setting TXEIE while TXE is already set therefore
// raises the interrupt at once.
void SpiModel::raiseInterrupts() {
    const std::uint32_t sr = regs_.SR.value;
    const std::uint32_t cr2 = regs_.CR2.value;
    if (((sr & SPI_SR_TXE) && (cr2 & SPI_CR2_TXEIE)) || ((sr & SPI_SR_RXNE) && (cr2 & SPI_CR2_RXNEIE)) ||
        ((sr & kErrorFlags) && (cr2 & SPI_CR2_ERRIE)))
        raise(instance_.irq);
}

std::uint32_t SpiModel::onRead(unsigned index, Reg32& reg) {
    switch (index) {
        case kSr: {
            // Firmware gets the value from before the clearing below, so the read that clears OVR
            // still reports it.
            const std::uint32_t v = reg.value;
            statusReadWithModf_ = v & SPI_SR_MODF;
            if (dataReadWithOvr_) reg.value &= ~SPI_SR_OVR;  // DR read, then SR read, clears OVR
            dataReadWithOvr_ = false;
            return v;
        }
        case kDr:
            // rdr_ keeps its word, so reading DR twice returns the same data. The clearing
            // sequence for OVR is armed here when an overrun is already pending.
            regs_.SR.value &= ~SPI_SR_RXNE;
            dataReadWithOvr_ = regs_.SR.value & SPI_SR_OVR;
            return rdr_;
        default:
            return reg.value;
    }
}

void SpiModel::onWrite(unsigned index, Reg32& reg, std::uint32_t value) {
    checkClock();
    switch (index) {
        case kCr1: {
            reg.value = value & 0xFFFFu;
            if (statusReadWithModf_) regs_.SR.value &= ~SPI_SR_MODF;  // SR read, then CR1 write
            statusReadWithModf_ = false;
            const std::uint32_t cr1 = reg.value;
            if ((cr1 & SPI_CR1_SPE) && !(cr1 & SPI_CR1_MSTR))
                noteOnce(kNoteSlave, "slave mode is not modelled");
            if (cr1 & (SPI_CR1_BIDIMODE | SPI_CR1_RXONLY))
                noteOnce(kNoteModes, "bidirectional and receive-only modes are not modelled");
            if (cr1 & SPI_CR1_CRCEN) noteOnce(kNoteCrc, "hardware CRC is not modelled");
            if ((cr1 & SPI_CR1_MSTR) && (cr1 & SPI_CR1_SPE)) {
                if (cr1 & SPI_CR1_SSM) {
                    if (!(cr1 & SPI_CR1_SSI)) {
                        // The internal slave select says another master drives the bus: mode fault.
                        regs_.SR.value |= SPI_SR_MODF;
                        // Both bits must drop before refreshLines and startTransfer run below:
                        // master() is then false, the lines are released and no frame starts.
                        reg.value &= ~(SPI_CR1_SPE | SPI_CR1_MSTR);
                    }
                } else if (!(regs_.CR2.value & SPI_CR2_SSOE)) {
                    noteOnce(kNoteNss, "hardware NSS input is not modelled; taken as high");
                }
            }
            refreshLines();
            // A word written to DR before SPE was set has been waiting in tdr_ and goes out now.
            startTransfer(now());
            raiseInterrupts();
            return;
        }
        case kCr2:
            reg.value = value & 0xF7u;
            raiseInterrupts();
            return;
        case kSr:
            reg.value &= value | ~SPI_SR_CRCERR;  // only CRCERR clears by writing 0
            return;
        case kDr:
            tdr_ = static_cast<std::uint16_t>(value & 0xFFFFu);
            // Marks tdr_ as full. With an idle shift register, startTransfer empties it at once
            // and sets TXE again; otherwise the word waits for transferDone.
            regs_.SR.value &= ~SPI_SR_TXE;
            startTransfer(now());
            raiseInterrupts();
            return;
        case kCrcpr:
            reg.value = value & 0xFFFFu;
            return;
        case kI2scfgr:
        case kI2spr:
            if (index == kI2scfgr && (value & SPI_I2SCFGR_I2SMOD))
                noteOnce(kNoteI2s, "I2S mode is not modelled");
            reg.value = value & 0xFFFFu;
            return;
        default:
            reg.value = value;
    }
}

}  // namespace vmcu
