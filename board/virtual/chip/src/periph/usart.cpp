// USARTs, asynchronous mode.
#include <algorithm>

#include "rcc_model.h"
#include "usart_model.h"

namespace vmcu {

namespace {
constexpr unsigned kSr = VMCU_REG(USART_TypeDef, SR);
constexpr unsigned kDr = VMCU_REG(USART_TypeDef, DR);
constexpr unsigned kBrr = VMCU_REG(USART_TypeDef, BRR);
constexpr unsigned kCr1 = VMCU_REG(USART_TypeDef, CR1);
constexpr unsigned kCr2 = VMCU_REG(USART_TypeDef, CR2);
constexpr unsigned kCr3 = VMCU_REG(USART_TypeDef, CR3);

// An idle transmitter: the data register is empty and no frame is in progress.
constexpr std::uint32_t kSrReset = USART_SR_TXE | USART_SR_TC;
constexpr std::uint32_t kClearedByZero = USART_SR_RXNE | USART_SR_TC | USART_SR_LBD | USART_SR_CTS;
// IDLE is not an error, but it is cleared by the same sequence of SR read and DR read, so it is
// handled with them.
constexpr std::uint32_t kErrors = USART_SR_PE | USART_SR_FE | USART_SR_NE | USART_SR_ORE | USART_SR_IDLE;
// Used for host input queued before the firmware has set a baud rate: 115200 baud, 8N1.
constexpr Ticks kDefaultByteTime = 8681;

enum NoteKey : unsigned {
    kNoteOverwrite,
    kNoteNoBaud,
    kNoteTxNotRouted,
    kNoteRxOff,
    kNoteRxNotRouted,
    kNoteModes,
    kNoteOverrun,
};
}  // namespace

UsartModel::UsartModel(const UsartInstance& instance)
    : PeriphModel(instance.name, instance.gate),
      instance_(instance),
      regs_(*instance_.regs),
      txDone_([this] { transmissionDone(); }),
      idle_([this] {
          regs_.SR.value |= USART_SR_IDLE;
          raiseInterrupts();
      }),
      paced_([this] { deliverPaced(); }) {
    for (const auto& p : instance_.tx) txLine_.route(pinOf(p), p.af);
    bindRegisters(regs_, this);
    reset();
}

// Drops host bytes still queued for delivery but leaves sink_ alone, so the host stays connected
// across a reset.
void UsartModel::reset() {
    forgetNotes();
    txDone_.cancel();
    idle_.cancel();
    paced_.cancel();
    pacedBytes_.clear();
    pacedLast_ = 0;
    clearRegisters(regs_);
    regs_.SR.value = kSrReset;
    tdr_ = shift_ = rdr_ = 0;
    shifting_ = false;
    statusReadWithTc_ = statusReadWithErrors_ = false;
    txLine_.set(false, true);
}

std::uint32_t UsartModel::clockHz() const {
    return instance_.apb2 ? busClocks().pclk2 : busClocks().pclk1;
}

// With 16 times oversampling the BRR value is already the bit time in cycles. With OVER8 the upper
// part counts in eights: 0x683 gives 8 * 104 + 3 = 835 cycles, against 1667 without it.
std::uint32_t UsartModel::bitCycles() const {
    const std::uint32_t brr = regs_.BRR.value & 0xFFFFu;
    if (regs_.CR1.value & USART_CR1_OVER8) return 8 * (brr >> 4) + (brr & 7u);
    return brr;
}

// Counts in half bits so that 0.5 and 1.5 stop bits stay whole numbers. A start bit, 8 data bits
// and 1 stop bit give 2 * 9 + 2 = 20.
unsigned UsartModel::frameHalfBits() const {
    static constexpr unsigned kStopHalfBits[4] = {2, 1, 4, 3};  // 1, 0.5, 2, 1.5 stop bits
    const unsigned dataBits = (regs_.CR1.value & USART_CR1_M) ? 9 : 8;
    return 2 * (1 + dataBits) + kStopHalfBits[(regs_.CR2.value >> 12) & 3u];
}

Ticks UsartModel::byteTime() const {
    const std::uint32_t cycles = bitCycles();
    const std::uint32_t hz = clockHz();
    if (cycles < 8 || hz == 0) return kNever;
    const unsigned __int128 num = static_cast<unsigned __int128>(frameHalfBits()) * cycles * kTicksPerSecond;
    const unsigned __int128 den = 2ull * hz;
    return static_cast<Ticks>((num + den / 2) / den);
}

double UsartModel::bytesPerSecond() const {
    const std::uint32_t cycles = bitCycles();
    if (cycles < 8) return 0;
    return 2.0 * clockHz() / (static_cast<double>(frameHalfBits()) * cycles);
}

std::uint32_t UsartModel::baud() const {
    const std::uint32_t cycles = bitCycles();
    return cycles < 8 ? 0 : (clockHz() + cycles / 2) / cycles;
}

bool UsartModel::enabled(std::uint32_t direction) const {
    return (regs_.CR1.value & USART_CR1_UE) && (regs_.CR1.value & direction);
}

// Moves the waiting byte to the shift register, if there is one and the transmitter is on and
// free. A clear TXE is what marks a byte as waiting. The start time is a parameter so that
// back-to-back frames follow from the end of the last one, not from when the event ran.
void UsartModel::startTransmission(Ticks start) {
    if (shifting_ || (regs_.SR.value & USART_SR_TXE) || !enabled(USART_CR1_TE)) return;
    const Ticks frame = byteTime();
    // The byte stays in tdr_ with TXE clear, so a later CR1 write can still send it once a rate is
    // set.
    if (frame == kNever) {
        noteOnce(kNoteNoBaud,
                 "transmitting with no valid baud rate (BRR " + std::to_string(regs_.BRR.value) + ")");
        return;
    }
    shift_ = tdr_;
    shifting_ = true;
    regs_.SR.value |= USART_SR_TXE;  // the data register is free again as soon as the shift register has it
    shiftEnd_ = start + frame;
    txDone_.scheduleAt(shiftEnd_);
}

void UsartModel::transmissionDone() {
    // Must come first, because startTransmission() returns at once while shifting_ is set.
    shifting_ = false;
    if (txLine_.routed()) {
        // The sink takes 8 bits, so the ninth bit of a 9-bit frame is not passed on.
        if (sink_) sink_(static_cast<std::uint8_t>(shift_), shiftEnd_);
    } else {
        noteOnce(kNoteTxNotRouted, "TX is on no pin (GPIO alternate function not set): bytes go nowhere");
    }
    if (!(regs_.SR.value & USART_SR_TXE))
        startTransmission(shiftEnd_);  // the next byte follows without a gap
    else
        regs_.SR.value |= USART_SR_TC;
    raiseInterrupts();
}

void UsartModel::receiveFrame(std::uint8_t byte) {
    if (!enabled(USART_CR1_RE)) {
        noteOnce(kNoteRxOff, "byte received while the receiver is off: dropped");
        return;
    }
    // An instance with no listed RX pins counts as routed; otherwise at least one pin must be in
    // its alternate function.
    bool routed = instance_.rx.empty();
    for (const auto& p : instance_.rx) routed = routed || pinInAlternate(pinOf(p), p.af);
    if (!routed) {
        noteOnce(kNoteRxNotRouted, "RX is on no pin (GPIO alternate function not set): byte dropped");
        return;
    }
    if (regs_.SR.value & USART_SR_RXNE) {
        // The data register keeps the unread byte; the new one is lost.
        regs_.SR.value |= USART_SR_ORE;
        noteOnce(kNoteOverrun, "receive overrun: a byte arrived before the previous one was read");
    } else {
        rdr_ = byte;
        regs_.SR.value |= USART_SR_RXNE;
    }
    const Ticks frame = byteTime();
    if (frame != kNever) idle_.scheduleIn(frame);
    raiseInterrupts();
}

// Queues the bytes and schedules only the first; deliverPaced() then schedules each following one.
// From an idle line at tick 5000 with a frame of 8681, the first byte arrives at 13681 and the
// second at 22362.
void UsartModel::receive(const std::uint8_t* data, std::size_t length) {
    pacedBytes_.insert(pacedBytes_.end(), data, data + length);
    if (paced_.pending() || pacedBytes_.empty()) return;
    const Ticks frame = byteTime() == kNever ? kDefaultByteTime : byteTime();
    paced_.scheduleAt(std::max(now(), pacedLast_) + frame);
}

void UsartModel::deliverPaced() {
    // Read before the event is scheduled again, which would replace the time. Spacing the bytes
    // from the scheduled moment keeps delays from adding up.
    pacedLast_ = paced_.when();
    const std::uint8_t byte = pacedBytes_.front();
    pacedBytes_.pop_front();
    if (!pacedBytes_.empty()) {
        const Ticks frame = byteTime() == kNever ? kDefaultByteTime : byteTime();
        paced_.scheduleAt(pacedLast_ + frame);
    }
    receiveFrame(byte);
}

void UsartModel::raiseInterrupts() {
    const std::uint32_t sr = regs_.SR.value;
    const std::uint32_t cr1 = regs_.CR1.value;
    const bool active =
        ((sr & USART_SR_TXE) && (cr1 & USART_CR1_TXEIE)) || ((sr & USART_SR_TC) && (cr1 & USART_CR1_TCIE)) ||
        ((sr & (USART_SR_RXNE | USART_SR_ORE)) && (cr1 & USART_CR1_RXNEIE)) ||
        ((sr & USART_SR_IDLE) && (cr1 & USART_CR1_IDLEIE)) || ((sr & USART_SR_PE) && (cr1 & USART_CR1_PEIE));
    if (active) raise(instance_.irq);
}

std::uint32_t UsartModel::onRead(unsigned index, Reg32& reg) {
    switch (index) {
        case kSr:
            // First half of the clearing sequences: SR read, then DR write (TC) or DR read (errors, IDLE).
            statusReadWithTc_ = reg.value & USART_SR_TC;
            // Each SR read sets both markers anew, so a later read that finds no such flag disarms
            // the sequence.
            statusReadWithErrors_ = reg.value & kErrors;
            return reg.value;
        case kDr: {
            regs_.SR.value &= ~USART_SR_RXNE;
            // Without an earlier SR read that showed one of these flags, reading DR frees the data
            // register but leaves the flags set.
            if (statusReadWithErrors_) regs_.SR.value &= ~kErrors;
            statusReadWithErrors_ = false;
            return rdr_;
        }
        default:
            return reg.value;
    }
}

void UsartModel::onWrite(unsigned index, Reg32& reg, std::uint32_t value) {
    checkClock();
    switch (index) {
        case kSr:
            // A written 0 clears only the bits in kClearedByZero; the others keep their state.
            // Writing 0 therefore clears RXNE and TC but leaves TXE and ORE.
            reg.value &= value | ~kClearedByZero;
            raiseInterrupts();
            return;
        case kDr:
            if (statusReadWithTc_) regs_.SR.value &= ~USART_SR_TC;
            statusReadWithTc_ = false;
            if (!(regs_.SR.value & USART_SR_TXE))
                noteOnce(kNoteOverwrite,
                         "DR written while the data register was full: the waiting byte is lost");
            tdr_ = static_cast<std::uint16_t>(value & 0x1FFu);
            // TXE must be cleared before the call, which takes a set TXE to mean nothing is
            // waiting. If the shift register is free, the call sets it again at once.
            regs_.SR.value &= ~USART_SR_TXE;
            startTransmission(now());
            raiseInterrupts();
            return;
        case kBrr:
            reg.value = value & 0xFFFFu;
            return;
        case kCr1:
            reg.value = value & 0xBFFFu;
            txLine_.set(enabled(USART_CR1_TE), true);  // the idle line is high
            // A byte written while the transmitter was off is still in the data register, and
            // enabling it here sends that byte.
            startTransmission(now());
            raiseInterrupts();
            return;
        case kCr2:
        case kCr3: {
            const std::uint32_t unsupported = index == kCr2 ? (USART_CR2_CLKEN | USART_CR2_LINEN) : 0x07FEu;
            if (value & unsupported)
                noteOnce(kNoteModes,
                         "synchronous, LIN, IrDA, smartcard, half-duplex, DMA and flow control "
                         "are not modelled");
            reg.value = value & (index == kCr2 ? 0x7F7Fu : 0x0FFFu);
            return;
        }
        default:
            reg.value = value;
    }
}

}  // namespace vmcu
