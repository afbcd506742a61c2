/*
 * Models a packet radio chip behind a three-wire bus. While a frame runs, the bus hands over each
 * command byte and fetches answers prepared from the registers and the receive FIFO; the command
 * takes effect only at deselect, when execute() decodes the collected bytes. After each command
 * the mode is worked out again from CONFIG and the chip-enable flag, and a waiting payload may go
 * on the air. Sending is a scheduled event that ends in transmissionDone(), while receive() brings
 * packets in from outside.
 */
#include "vdev/packet_transceiver.h"

#include <algorithm>

namespace vdev {

namespace {

// Commands.
constexpr std::uint8_t kWriteRegister = 0x20;
constexpr std::uint8_t kReadPayloadWidth = 0x60;
constexpr std::uint8_t kReadPayload = 0x61;
constexpr std::uint8_t kWritePayload = 0xA0;
constexpr std::uint8_t kFlushTx = 0xE1;
constexpr std::uint8_t kFlushRx = 0xE2;
constexpr std::uint8_t kActivate = 0x50;
constexpr std::uint8_t kActivateKey = 0x73;
constexpr std::uint8_t kSoftReset = 0x53;
constexpr std::uint8_t kSoftResetFirst = 0x5A;
constexpr std::uint8_t kSoftResetSecond = 0xA5;
constexpr std::uint8_t kChipEnableOn = 0xFD;
constexpr std::uint8_t kChipEnableOff = 0xFC;
constexpr std::uint8_t kNop = 0xFF;

// Registers.
constexpr std::uint8_t kConfig = 0x00;
constexpr std::uint8_t kEnAa = 0x01;
constexpr std::uint8_t kEnRxAddr = 0x02;
constexpr std::uint8_t kSetupAw = 0x03;
constexpr std::uint8_t kSetupRetr = 0x04;
constexpr std::uint8_t kRfCh = 0x05;
constexpr std::uint8_t kRfSetup = 0x06;
constexpr std::uint8_t kStatus = 0x07;
constexpr std::uint8_t kObserveTx = 0x08;
constexpr std::uint8_t kRpd = 0x09;
constexpr std::uint8_t kRxAddrP0 = 0x0A;
constexpr std::uint8_t kRxAddrP1 = 0x0B;
constexpr std::uint8_t kRxAddrP2 = 0x0C;
constexpr std::uint8_t kTxAddr = 0x10;
constexpr std::uint8_t kRxPwP0 = 0x11;
constexpr std::uint8_t kFifoStatus = 0x17;
constexpr std::uint8_t kRfCal = 0x1A;
constexpr std::uint8_t kDemCal2 = 0x1B;
constexpr std::uint8_t kDynpd = 0x1C;
constexpr std::uint8_t kFeature = 0x1D;
constexpr std::uint8_t kDemCal = 0x1E;
constexpr std::uint8_t kBbCal = 0x1F;

// CONFIG bits.
constexpr std::uint8_t kPrimRx = 0x01;
constexpr std::uint8_t kPwrUp = 0x02;
constexpr std::uint8_t kCrcTwoBytes = 0x04;
constexpr std::uint8_t kEnCrc = 0x08;
// STATUS flags.
constexpr std::uint8_t kRxDr = 0x40;
constexpr std::uint8_t kTxDs = 0x20;
constexpr std::uint8_t kMaxRt = 0x10;
constexpr std::uint8_t kFlags = kRxDr | kTxDs | kMaxRt;
// FEATURE: dynamic payload length.
constexpr std::uint8_t kEnDpl = 0x04;

// Both FIFOs, transmit and receive, hold this many payloads.
constexpr std::size_t kFifoLevels = 3;
constexpr std::size_t kMaxPayload = 32;
constexpr unsigned kPipes = 6;
// From standby to the first bit on the air.
constexpr Ticks kSettling = 130 * kTicksPerUs;

// The high nibble comes first and both digits are written, so 0x0A gives "0a".
std::string hexByte(std::uint8_t b) {
    static const char digits[] = "0123456789abcdef";
    return {digits[b >> 4], digits[b & 15]};
}

}  // namespace

// The bytes follow each other without separators: 0xE7, 0x05 gives "e705".
std::string toHex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::uint8_t b : bytes) text += hexByte(b);
    return text;
}

const char* PacketTransceiver::toString(Mode m) {
    switch (m) {
        case Mode::PowerDown:
            return "power down";
        case Mode::Standby:
            return "standby";
        case Mode::Receive:
            return "receive";
        case Mode::Transmit:
            return "transmit";
    }
    return "?";
}

PacketTransceiver::PacketTransceiver(Pin clock, Pin data, Pin select, Options options)
    : bus_(clock, data, select, *this), options_(options), txEvent_([this] { transmissionDone(); }) {
    // The registers need their widths and reset values even before the first attach(), since
    // accessors such as regBytes() read them.
    powerOnReset();
}

PacketTransceiver::~PacketTransceiver() {
    // The bus must let go of the pins and the event must be cancelled before the members they call
    // into are destroyed.
    detach();
}

void PacketTransceiver::attach() {
    // The chip shares the MCU's supply: every boot finds it as after power-on.
    powerOnReset();
    // The reset state is taken as already logged, so modeMaybeChanged() reports only what the
    // firmware changes from here on.
    loggedMode_ = mode();
    loggedChannel_ = regs_[kRfCh].bytes[0];
    attached_ = true;
    bus_.attach();
}

void PacketTransceiver::detach() {
    // Registers and FIFOs keep their contents here; the next attach() resets them.
    if (!attached_) return;
    bus_.detach();
    txEvent_.cancel();
    transmitting_ = false;
    attached_ = false;
}

// Runs at construction, at each attach() and on the soft reset command. The bus frame's own state
// (selected_, written_ and the answer queue) is left alone, because a soft reset comes from within
// execute().
void PacketTransceiver::powerOnReset() {
    regs_ = {};
    // Clearing regs_ also resets the widths, so the longer ones are set afterwards. A register's
    // width limits how many bytes a write stores and how many a read returns before the zeros
    // begin.
    for (std::uint8_t n : {kRxAddrP0, kRxAddrP1, kTxAddr, kBbCal}) regs_[n].width = 5;
    regs_[kRfCal].width = 6;
    regs_[kDemCal].width = 3;
    regs_[kDemCal2].width = 3;
    // The power-up bit is clear, so mode() reports power down until the firmware writes CONFIG.
    regs_[kConfig].bytes[0] = kEnCrc;
    regs_[kEnAa].bytes[0] = 0x3F;
    regs_[kEnRxAddr].bytes[0] = 0x03;
    regs_[kSetupAw].bytes[0] = 0x03;
    regs_[kSetupRetr].bytes[0] = 0x03;
    regs_[kRfCh].bytes[0] = 0x02;
    regs_[kRfSetup].bytes[0] = 0x0F;
    regs_[kRxAddrP0].bytes = {0xE7, 0xE7, 0xE7, 0xE7, 0xE7};
    regs_[kRxAddrP1].bytes = {0xC2, 0xC2, 0xC2, 0xC2, 0xC2};
    // These pipes store only their own first byte: pipe 2 gets 0xC3 in register 0x0C, pipe 5 gets
    // 0xC6 in register 0x0F.
    for (unsigned p = 2; p < kPipes; ++p)
        regs_[kRxAddrP2 + p - 2].bytes[0] = static_cast<std::uint8_t>(0xC1 + p);
    regs_[kTxAddr].bytes = {0xE7, 0xE7, 0xE7, 0xE7, 0xE7};
    flags_ = 0;
    chipEnable_ = false;
    activated_ = false;
    resetArmed_ = false;
    txFifo_.clear();
    rxFifo_.clear();
    // A soft reset can arrive with a packet on the air; without the cancel its end would still be
    // handled against the cleared state.
    txEvent_.cancel();
    transmitting_ = false;
}

// ---- The bus ----------------------------------------------------------------------------------------------

void PacketTransceiver::select(bool selected) {
    // Each frame starts empty, so neither command bytes nor an unread answer carry over from the
    // one before.
    if (selected) {
        selected_ = true;
        frameStart_ = now();
        written_.clear();
        answered_.clear();
        answerQueue_.clear();
        answerPos_ = 0;
        reading_ = false;
        return;
    }
    // A deselect that follows no select has no frame to finish.
    if (!selected_) return;
    selected_ = false;
    // A select pulse without a whole byte (a pin set up as an output, say) is no frame.
    if (written_.empty()) return;
    // The frame is recorded before it runs, so commands that execute() ignores appear as well.
    if (recording_) frames_.push_back(Frame{frameStart_, written_, answered_});
    execute();
}

void PacketTransceiver::written(std::uint8_t byte) {
    written_.push_back(byte);
    // Later bytes are data and wait for execute(); only the first one chooses an answer.
    if (written_.size() != 1) return;
    // The command decides what the chip answers in the bytes that follow.
    if (byte < kWriteRegister) {
        // The answer is a snapshot: STATUS, for example, is worked out once here, and reading
        // further bytes does not refresh it.
        answerQueue_ = readRegister(byte & 0x1F);
    } else if (byte == kReadPayload) {
        // The payload is copied and stays in the FIFO until execute() removes it. With an empty
        // FIFO the queue stays empty and answer() returns zeros.
        if (!rxFifo_.empty()) answerQueue_ = rxFifo_.front().payload;
    } else if (byte == kReadPayloadWidth) {
        answerQueue_ = {static_cast<std::uint8_t>(rxFifo_.empty() ? 0 : rxFifo_.front().payload.size())};
    } else {
        // With reading_ false, answer() returns nothing, which leaves the data line to the MCU for
        // the bytes it writes.
        answerQueue_.clear();
        answerPos_ = 0;
        reading_ = false;
        return;
    }
    reading_ = true;
}

// Asked for after each whole byte to learn who drives the next one; an empty result leaves the
// line to the MCU.
std::optional<std::uint8_t> PacketTransceiver::answer() {
    if (!reading_) return std::nullopt;
    // Past the end of the register or payload the chip answers zeros.
    std::uint8_t b = answerPos_ < answerQueue_.size() ? answerQueue_[answerPos_] : 0;
    ++answerPos_;
    return b;
}

// Called once all eight bits of an answer byte have been clocked out, whereas answerPos_ already
// advances when the byte is handed over. An answer cut short is therefore not counted in
// answered_.
void PacketTransceiver::answered(std::uint8_t byte) {
    answered_.push_back(byte);
}

void PacketTransceiver::execute() {
    // select() passes on only frames with at least one byte, so the command is present; data may
    // be empty, and each command that uses it checks.
    const std::uint8_t command = written_[0];
    const std::vector<std::uint8_t> data(written_.begin() + 1, written_.end());
    // Each frame disarms the reset, so the two steps must come in consecutive frames: 0x53 0x5A
    // arms it and 0x53 0xA5 carries it out. A frame of another kind in between means starting
    // over.
    const bool resetWasArmed = resetArmed_;
    resetArmed_ = false;

    if (command < kWriteRegister || command == kReadPayloadWidth || command == kNop) {
        // Reads change nothing.
    } else if (command < 2 * kWriteRegister) {
        // Commands 0x20 to 0x3F carry the register number in their low five bits: 0x25 writes
        // register 0x05.
        if (!data.empty()) writeRegister(command & 0x1F, data);
    } else if (command == kReadPayload) {
        // One payload byte read in full is enough to use up the whole entry; the bytes not read
        // are gone. A command without a completed answer byte leaves the entry in place.
        if (!answered_.empty() && !rxFifo_.empty()) rxFifo_.pop_front();
    } else if (command == kWritePayload) {
        if (data.empty()) {
        } else if (txFifo_.size() >= kFifoLevels) {
            // A payload being sent keeps its level until it succeeds, so it counts towards the
            // limit.
            boardLog("radio: transmit FIFO full, payload " + toHex(data) + " lost");
        } else {
            // Bytes beyond the 32nd are dropped.
            txFifo_.emplace_back(data.begin(), data.begin() + std::min(data.size(), kMaxPayload));
        }
    } else if (command == kFlushTx) {
        txFifo_.clear();
    } else if (command == kFlushRx) {
        rxFifo_.clear();
    } else if (command == kActivate) {
        // The same key toggles: a second ACTIVATE locks the DYNPD and FEATURE registers against
        // writes again.
        if (!data.empty() && data[0] == kActivateKey) activated_ = !activated_;
    } else if (command == kSoftReset) {
        if (!data.empty() && data[0] == kSoftResetFirst) {
            resetArmed_ = true;
        } else if (!data.empty() && data[0] == kSoftResetSecond && resetWasArmed) {
            powerOnReset();
            boardLog("radio: soft reset");
        }
    } else if (command == kChipEnableOn) {
        chipEnable_ = true;
    } else if (command == kChipEnableOff) {
        chipEnable_ = false;
    } else {
        boardLog("radio: unknown command " + hexByte(command) + " ignored");
    }
    // A register write, a new payload, a chip-enable change or a cleared flag can each open or
    // close the way to the air, so both checks follow each command. The mode check goes first
    // because a power down must cancel the running packet before a new start is considered.
    modeMaybeChanged();
    startTransmission();
}

// ---- Registers --------------------------------------------------------------------------------------------

void PacketTransceiver::writeRegister(std::uint8_t number, const std::vector<std::uint8_t>& data) {
    switch (number) {
        case kStatus:
            // Writing a one clears a flag and writing a zero keeps it: 0x10 clears only MAX_RT.
            // That also lifts the block in startTransmission(), which execute() calls next.
            flags_ &= static_cast<std::uint8_t>(~(data[0] & kFlags));
            return;
        case kObserveTx:
        case kRpd:
        case kFifoStatus:
            return;  // read-only
        case kDynpd:
        case kFeature:
            if (!activated_) return;  // these take writes only after ACTIVATE
            break;
        case kBbCal:
            // With this option the write is lost, so the register reads back its old value.
            if (options_.calibrationMismatch) return;
            break;
        default:
            break;
    }
    Register& r = regs_[number];
    // A short write replaces only the leading bytes and keeps the rest; bytes beyond the
    // register's width are ignored.
    std::copy_n(data.begin(), std::min<std::size_t>(data.size(), r.width), r.bytes.begin());
}

std::uint8_t PacketTransceiver::statusValue() const {
    // Pipe 7 stands for an empty receive FIFO. After a reset STATUS therefore reads 0x0E; with
    // RX_DR set and a packet from pipe 1 in front it reads 0x42, as long as the transmit FIFO has
    // room.
    const std::uint8_t pipe = rxFifo_.empty() ? 7 : rxFifo_.front().pipe;
    return static_cast<std::uint8_t>(flags_ | (pipe << 1) | (txFifo_.size() >= kFifoLevels ? 1 : 0));
}

std::uint8_t PacketTransceiver::fifoStatusValue() const {
    // Both FIFOs empty, as after a reset, gives 0x11.
    std::uint8_t v = 0;
    if (txFifo_.size() >= kFifoLevels) v |= 0x20;
    if (txFifo_.empty()) v |= 0x10;
    if (rxFifo_.size() >= kFifoLevels) v |= 0x02;
    if (rxFifo_.empty()) v |= 0x01;
    return v;
}

std::vector<std::uint8_t> PacketTransceiver::readRegister(std::uint8_t number) const {
    // These two registers are worked out from the flags and FIFOs at each read; their slots in
    // regs_ are not used.
    if (number == kStatus) return {statusValue()};
    if (number == kFifoStatus) return {fifoStatusValue()};
    const Register& r = regs_[number];
    return {r.bytes.begin(), r.bytes.begin() + r.width};
}

// Gives the first byte only; regBytes() returns the register's full width. The mask keeps the
// number within 0 to 31.
std::uint8_t PacketTransceiver::reg(std::uint8_t number) const {
    return readRegister(number & 0x1F)[0];
}

std::vector<std::uint8_t> PacketTransceiver::regBytes(std::uint8_t number) const {
    return readRegister(number & 0x1F);
}

// Settings 1, 2 and 3 give 3, 4 and 5 bytes; setting 0 would give 2 and is raised to 3.
std::size_t PacketTransceiver::addressWidth() const {
    return std::max<std::size_t>(3, 2 + (regs_[kSetupAw].bytes[0] & 3u));
}

// The register keeps its five bytes whatever the width; only the leading ones in use are returned.
std::vector<std::uint8_t> PacketTransceiver::txAddress() const {
    const auto& b = regs_[kTxAddr].bytes;
    return {b.begin(), b.begin() + addressWidth()};
}

// Pipes are tried in rising order, so the lowest enabled one wins if two share an address. An
// address of another length than the configured width matches none. With the reset addresses, pipe
// 3 answers to C4 C2 C2 C2 C2 once it is enabled.
std::optional<std::uint8_t> PacketTransceiver::pipeFor(const std::vector<std::uint8_t>& address) const {
    const std::size_t width = addressWidth();
    if (address.size() != width) return std::nullopt;
    for (unsigned p = 0; p < kPipes; ++p) {
        if (!(regs_[kEnRxAddr].bytes[0] & (1u << p))) continue;
        // Pipes 2 to 5 have their own first byte and share the others with pipe 1.
        std::array<std::uint8_t, 6> own = regs_[p == 0 ? kRxAddrP0 : kRxAddrP1].bytes;
        if (p >= 2) own[0] = regs_[kRxAddrP2 + p - 2].bytes[0];
        if (std::equal(address.begin(), address.end(), own.begin())) return static_cast<std::uint8_t>(p);
    }
    return std::nullopt;
}

// ---- Modes and the air ------------------------------------------------------------------------------------

PacketTransceiver::Mode PacketTransceiver::mode() const {
    const std::uint8_t config = regs_[kConfig].bytes[0];
    // Power-up is tested first: chip enable has no effect on the mode while the chip is powered
    // down.
    if (!(config & kPwrUp)) return Mode::PowerDown;
    if (!chipEnable_) return Mode::Standby;
    return (config & kPrimRx) ? Mode::Receive : Mode::Transmit;
}

void PacketTransceiver::modeMaybeChanged() {
    const Mode m = mode();
    const std::uint8_t channel = regs_[kRfCh].bytes[0];
    // Only power down cuts a packet off; dropping chip enable lets it finish, retransmissions
    // included. The payload is still in the transmit FIFO, so it can start afresh after power-up.
    if (m == Mode::PowerDown && transmitting_) {
        txEvent_.cancel();
        transmitting_ = false;
        boardLog("radio: transmission cut off by power down");
    }
    const bool onAir = m == Mode::Receive || m == Mode::Transmit;
    // A channel change is logged only while on the air. In standby it goes unreported until the
    // next receive or transmit line, which names the channel.
    if (m == loggedMode_ && (!onAir || channel == loggedChannel_)) return;
    loggedMode_ = m;
    loggedChannel_ = channel;
    std::string line = std::string("radio: ") + toString(m);
    if (onAir) line += " on channel " + std::to_string(channel);
    boardLog(line);
}

Ticks PacketTransceiver::airTime(std::size_t payloadBytes) const {
    const std::uint8_t config = regs_[kConfig].bytes[0];
    const std::size_t crcBytes = (config & kEnCrc) ? ((config & kCrcTwoBytes) ? 2 : 1) : 0;
    // Preamble, address, the 9-bit packet control field, payload, CRC.
    const std::size_t bits = 8 + 8 * addressWidth() + 9 + 8 * payloadBytes + 8 * crcBytes;
    const std::uint8_t setup = regs_[kRfSetup].bytes[0];
    // Bit 0x20 takes precedence over bit 0x08. The reset value 0x0F has only the latter, hence 2
    // Mbit/s.
    const Ticks bitsPerSecond = (setup & 0x20) ? 250'000 : (setup & 0x08) ? 2'000'000 : 1'000'000;
    return bits * kTicksPerSecond / bitsPerSecond;
}

void PacketTransceiver::startTransmission() {
    // MAX_RT holds back all sending until the firmware clears it through STATUS.
    if (transmitting_ || mode() != Mode::Transmit || txFifo_.empty() || (flags_ & kMaxRt)) return;
    transmitting_ = true;
    attempts_ = 0;
    // The packet is sent from this copy, so flushing the FIFO does not disturb it. The original
    // stays in front until the transmission succeeds.
    inFlight_ = txFifo_.front();
    txEvent_.scheduleIn(kSettling + airTime(inFlight_.size()));
}

// Runs at the end of each attempt, so the log and onTransmit_ see a retransmitted packet once per
// attempt.
void PacketTransceiver::transmissionDone() {
    transmitting_ = false;
    // Channel and address are read as they stand now, while the payload was fixed at the start.
    AirPacket packet{regs_[kRfCh].bytes[0], txAddress(), inFlight_};
    boardLog("radio: sent on channel " + std::to_string(packet.channel) + " to " + toHex(packet.address) +
             ": " + toHex(packet.payload));
    if (onTransmit_) onTransmit_(packet, now());

    // The auto-acknowledge bit of pipe 0 decides for all outgoing packets.
    if (regs_[kEnAa].bytes[0] & 0x01) {
        // Auto-acknowledge: nobody on this air answers, so the chip retransmits and finally gives up.
        const std::uint8_t retr = regs_[kSetupRetr].bytes[0];
        // The low nibble counts retransmissions, the high nibble the wait in steps of 250 us. The
        // reset value 0x03 gives three retransmissions 250 us apart, and the fourth attempt ends
        // in MAX_RT.
        if (++attempts_ <= (retr & 0x0Fu)) {
            transmitting_ = true;
            const Ticks wait = ((retr >> 4) + 1u) * 250 * kTicksPerUs;
            txEvent_.scheduleIn(wait + kSettling + airTime(inFlight_.size()));
            return;
        }
        // The payload stays in front of the FIFO, so clearing the flag in transmit mode sends it
        // again with a fresh attempt count.
        flags_ |= kMaxRt;
        boardLog("radio: no acknowledgement after " + std::to_string(attempts_) + " attempts (MAX_RT)");
        return;
    }
    flags_ |= kTxDs;
    if (!txFifo_.empty()) txFifo_.pop_front();
    // Further payloads follow without a new command as long as the chip is still in transmit mode.
    startTransmission();
}

// Returns true only when the payload entered the receive FIFO. The checks run from mode to
// channel, address, length and FIFO space, and the first that fails is the one logged.
bool PacketTransceiver::receive(const AirPacket& packet) {
    if (!attached_) return false;
    const std::string what = "radio: packet on channel " + std::to_string(packet.channel) + " to " +
                             toHex(packet.address) + ": " + toHex(packet.payload);
    const Mode m = mode();
    const std::uint8_t channel = regs_[kRfCh].bytes[0];
    if (m != Mode::Receive) {
        boardLog(what + " dropped: not listening (" + toString(m) + ")");
        return false;
    }
    if (packet.channel != channel) {
        boardLog(what + " dropped: listening on channel " + std::to_string(channel));
        return false;
    }
    const std::optional<std::uint8_t> pipe = pipeFor(packet.address);
    if (!pipe) {
        boardLog(what + " dropped: no pipe has this address");
        return false;
    }
    // Dynamic length needs both the pipe's DYNPD bit and the FEATURE bit, and those registers
    // accept writes only after ACTIVATE. Otherwise the payload must match the pipe's fixed width
    // exactly, and a width of 0 takes nothing.
    const bool dynamic = (regs_[kDynpd].bytes[0] & (1u << *pipe)) && (regs_[kFeature].bytes[0] & kEnDpl);
    const std::size_t width = regs_[kRxPwP0 + *pipe].bytes[0] & 0x3Fu;
    const std::size_t length = packet.payload.size();
    if (dynamic ? (length == 0 || length > kMaxPayload) : (width == 0 || length != width)) {
        boardLog(what + " dropped: pipe " + std::to_string(*pipe) + " takes " +
                 (dynamic ? std::string("1 to 32") : std::to_string(width)) + " bytes");
        return false;
    }
    if (rxFifo_.size() >= kFifoLevels) {
        boardLog(what + " dropped: receive FIFO full");
        return false;
    }
    rxFifo_.push_back(RxEntry{*pipe, packet.payload});
    // The flag stays set, even after the payload has been read, until the firmware writes a one to
    // it or the chip is reset.
    flags_ |= kRxDr;
    boardLog(what + " received on pipe " + std::to_string(*pipe));
    return true;
}

}  // namespace vdev
