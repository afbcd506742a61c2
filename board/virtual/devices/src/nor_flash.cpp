/*
 * Simulates a serial NOR flash chip, byte by byte. Within a frame, onByte() takes the command,
 * collects address and data and answers reads at once; programs, erases and status writes start
 * only in endFrame(). A started operation just gets an end time, and its effect reaches the array
 * when a later call runs settle() after that time, so no timer is needed. The array and the
 * operation's state lie in shared memory, while the frame being received belongs to the object
 * itself.
 */
#include "vdev/nor_flash.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

namespace vdev {

namespace {

enum Command : std::uint8_t {
    kWriteStatus = 0x01,
    kPageProgram = 0x02,
    kRead = 0x03,
    kWriteDisable = 0x04,
    kReadStatus = 0x05,
    kWriteEnable = 0x06,
    kFastRead = 0x0B,
    kSectorErase = 0x20,
    kChipErase2 = 0x60,
    kManufacturerId = 0x90,
    kJedecIdCmd = 0x9F,
    kReleasePowerDown = 0xAB,
    kPowerDown = 0xB9,
    kChipErase = 0xC7,
    kBlockErase = 0xD8,
};

constexpr std::uint8_t kStatusBusy = 0x01;
constexpr std::uint8_t kStatusWel = 0x02;
constexpr std::uint8_t kStatusWritable = 0x9C;  // BP0..2 (bits 2..4) and SRWD (bit 7)
// Works as a mask only for a size that is a power of two; higher addresses wrap round into the
// chip.
constexpr std::uint32_t kAddressMask = NorFlash::kSize - 1;

std::string hex2(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02X", v & 0xFFu);
    return b;
}

// A small deterministic generator, so that an interrupted operation leaves the same mix in every run.
std::uint64_t nextRandom(std::uint64_t& s) {
    // A state of zero would stay zero for good, so the seed must not be zero.
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

}  // namespace

std::unique_ptr<NorFlash> NorFlash::open(const std::string& path, std::string& error) {
    static_assert(std::is_trivially_copyable_v<State>, "the shared state must be plain data");
    std::optional<SharedMemory> array = SharedMemory::chipImage(path, kSize, "NOR flash", error);
    if (!array) return nullptr;
    return std::unique_ptr<NorFlash>(new NorFlash(std::move(*array), SharedMemory::anonymous(sizeof(State))));
}

NorFlash::NorFlash(SharedMemory array, SharedMemory state)
    : array_(std::move(array)), state_(std::move(state)), ownerPid_(::getpid()) {
    // The state is built in place in the shared memory. It starts powered, so the chip answers
    // without a first supply(true).
    State& s = *new (state_.data()) State{};
    s.powered = true;
    s.op = Op::None;
    for (ProgramFault& f : s.faults) f = ProgramFault{kAnyPage, 0, 0};
}

NorFlash::~NorFlash() {
    disconnect();
    // At the end of the run the chip finishes what it is doing. A boot's copy of this object (in a child
    // process) leaves the shared state alone.
    if (::getpid() == ownerPid_ && state().op != Op::None) complete();
}

// settle() comes first so that an operation whose time is already over completes in full; only one
// still running is cut. The write enable latch and power-down mode are lost with the supply, but
// statusBits stays.
void NorFlash::supply(bool on) {
    State& s = state();
    if (on == s.powered) return;
    if (!on) {
        settle();
        if (s.op != Op::None) interrupt();
        abandonFrame();
    }
    s.powered = on;
    s.wel = false;
    s.poweredDown = false;
}

bool NorFlash::busy() {
    settle();
    return state().stuckBusy || state().op != Op::None;
}

std::uint8_t NorFlash::status() {
    const State& s = state();
    // busy() must run before the latch is read: it may complete an operation, and that clears wel.
    bool b = busy();
    return static_cast<std::uint8_t>((b ? kStatusBusy : 0) | (s.wel ? kStatusWel : 0) | s.statusBits);
}

// A page that already has a slot gets its count and bits replaced; otherwise a used-up slot is
// taken.
void NorFlash::injectProgramFault(std::uint32_t page, std::uint8_t stuckBits, std::uint32_t times) {
    auto& faults = state().faults;
    auto slot =
        std::find_if(faults.begin(), faults.end(), [&](const ProgramFault& f) { return f.page == page; });
    if (slot == faults.end())
        slot = std::find_if(faults.begin(), faults.end(),
                            [](const ProgramFault& f) { return f.remaining == 0; });
    if (slot == faults.end()) slot = faults.begin();  // all in use: the first gives way
    *slot = ProgramFault{page, times, stuckBits};
}

void NorFlash::clearFaults() {
    State& s = state();
    s.stuckBusy = false;
    for (ProgramFault& f : s.faults) f = ProgramFault{kAnyPage, 0, 0};
}

// Each call uses up one count of every limited fault that matches, so call it once per program.
// Bits of several matching faults add up.
std::uint8_t NorFlash::stuckBitsFor(std::uint32_t page) {
    std::uint8_t bits = 0;
    for (ProgramFault& f : state().faults) {
        if (f.remaining == 0 || (f.page != page && f.page != kAnyPage)) continue;
        bits |= f.stuckBits;
        if (f.remaining != kAlways) --f.remaining;
    }
    return bits;
}

// Completes an operation whose time has passed. Code that looks at op calls this first, or it
// would see a finished operation as still running.
void NorFlash::settle() {
    State& s = state();
    if (s.op != Op::None && now() >= s.opEnd) complete();
}

void NorFlash::start(Op op, std::uint32_t address, std::uint32_t length, Ticks duration) {
    State& s = state();
    ++s.operations;
    if (listener_) {
        const auto kind = op == Op::Program ? Operation::Kind::Program
                          : op == Op::Erase ? Operation::Kind::Erase
                                            : Operation::Kind::WriteStatus;
        listener_(Operation{kind, s.operations, address, length, now(), now() + duration});
        // The listener may cut the supply. At that point op is not yet set, so supply() has
        // nothing to interrupt, and the operation must not be recorded afterwards on a dead chip.
        if (!s.powered) return;
    }
    s.op = op;
    s.opAddress = address;
    s.opLength = length;
    s.opStart = now();
    s.opEnd = now() + duration;
}

void NorFlash::complete() {
    State& s = state();
    std::uint8_t* mem = array_.data() + s.opAddress;
    switch (s.op) {
        case Op::Program:
            // Programming can only turn ones into zeros: 0xF0 programmed with 0x3C becomes 0x30.
            // Only an erase brings ones back.
            for (std::uint32_t i = 0; i < s.opLength; ++i) mem[i] &= s.opData[i];
            break;
        case Op::Erase:
            std::memset(mem, 0xFF, s.opLength);
            break;
        case Op::WriteStatus:
            s.statusBits = s.opStatus;
            break;
        case Op::None:
            break;
    }
    s.op = Op::None;
    // Each write uses up the latch, so the next one needs a new write enable.
    s.wel = false;
}

void NorFlash::interrupt() {
    // Each byte of the region ends up either as it was or as the operation would have left it, the later the
    // cut the more of them new.
    State& s = state();
    // At least 1, so that an operation of no duration does not divide by zero.
    const Ticks span = std::max<Ticks>(1, s.opEnd - s.opStart);
    const double done = static_cast<double>(now() - s.opStart) / static_cast<double>(span);
    // The share of the time that has passed, in 1024ths: a cut after a quarter gives 256, so about
    // one byte in four gets its new value. A status write that is cut leaves the old status bits.
    const auto threshold = static_cast<std::uint64_t>(done * 1024.0);
    std::uint64_t seed = (std::uint64_t{s.opAddress} << 32) ^ now() ^ 0x9E3779B97F4A7C15ull;
    std::uint8_t* mem = array_.data() + s.opAddress;
    if (s.op == Op::Program || s.op == Op::Erase) {
        for (std::uint32_t i = 0; i < s.opLength; ++i) {
            if ((nextRandom(seed) & 1023u) >= threshold) continue;
            mem[i] = s.op == Op::Erase ? 0xFF : static_cast<std::uint8_t>(mem[i] & s.opData[i]);
        }
    }
    const char* what = s.op == Op::Erase ? "an erase" : s.op == Op::Program ? "a program" : "a status write";
    boardLog(std::string("nor flash: supply cut during ") + what + " at 0x" + hex2(s.opAddress >> 16) +
             hex2(s.opAddress >> 8) + hex2(s.opAddress));
    s.op = Op::None;
}

// The protected area reaches to the chip's end, so comparing the end of the range is enough.
// Status bits 0x0C give bp 3, and kSize >> 3 protects the top eighth.
bool NorFlash::protectedRange(std::uint32_t address, std::uint32_t length) const {
    const unsigned bp = (state().statusBits >> 2) & 7u;
    if (bp == 0) return false;
    const std::uint32_t first = bp >= 6 ? 0 : kSize - (kSize >> (6 - bp));  // the top 1/32 .. 1/2, or all
    return address + length > first;
}

void NorFlash::beginFrame() {
    ignored_ = false;
    address_ = 0;
    dataBytes_ = 0;
}

std::uint8_t NorFlash::onByte(std::size_t position, std::uint8_t mosi) {
    settle();
    State& s = state();
    if (position == 0) {
        command_ = mosi;
        // Decided once, at the command byte, and kept for the whole frame: a command that came
        // while the chip was busy stays ignored even if the operation ends before the frame does.
        ignored_ = !s.powered || (s.poweredDown && mosi != kReleasePowerDown) ||
                   ((s.stuckBusy || s.op != Op::None) && mosi != kReadStatus);
        if (ignored_ && s.powered)
            boardLog("nor flash: command " + hex2(mosi) +
                     (s.poweredDown ? " ignored in power-down" : " ignored while busy"));
        // Programming 0xFF changes nothing, so bytes of the page that the frame does not send keep
        // their content.
        if (mosi == kPageProgram) pageBuffer_.fill(0xFF);
        return 0xFF;
    }
    if (ignored_) return 0xFF;

    // Bytes 1..3 of the address-carrying commands.
    const bool addressed = command_ == kRead || command_ == kFastRead || command_ == kPageProgram ||
                           command_ == kSectorErase || command_ == kBlockErase ||
                           command_ == kManufacturerId || command_ == kReleasePowerDown;
    if (addressed && position <= 3) {
        address_ = ((address_ << 8) | mosi) & 0xFFFFFFu;
        return 0xFF;
    }

    switch (command_) {
        case kReadStatus: {
            // Worked out anew for each byte, so the master can poll within a single long frame.
            const std::uint8_t value = status();
            if (value & kStatusBusy) {
                // Readings close together count as one wait; a gap longer than kWaitGap begins
                // another.
                if (s.busyReadings == 0 || now() - s.lastBusyReading > kWaitGap) ++s.busyWaits;
                ++s.busyReadings;
                s.lastBusyReading = now();
            }
            return value;
        }
        case kWriteStatus:
            if (position == 1) address_ = mosi;  // the new status value
            return 0xFF;
        case kRead:
            // Reading runs on for as long as the frame lasts and continues at address 0 after the
            // last byte.
            return array_.data()[address_++ & kAddressMask];
        case kFastRead:
            if (position == 4) return 0xFF;  // dummy byte
            return array_.data()[address_++ & kAddressMask];
        case kPageProgram:
            // The column counts on within the page and wraps: of more than 256 bytes the last 256 stay.
            pageBuffer_[(address_ + dataBytes_++) & (kPageSize - 1)] = mosi;
            return 0xFF;
        case kJedecIdCmd:
            return position <= 3 ? id_[position - 1] : 0xFF;
        case kManufacturerId: {
            const std::uint8_t device = static_cast<std::uint8_t>(id_[2] - 1);
            // The two ids alternate, and the lowest address bit picks the first. With address 0,
            // position 4 gives the manufacturer and position 5 the device; with address 1 they
            // swap.
            const bool manufacturerFirst = ((address_ & 1u) == 0) == (((position - 4) & 1u) == 0);
            return manufacturerFirst ? id_[0] : device;
        }
        case kReleasePowerDown:
            return static_cast<std::uint8_t>(id_[2] - 1);
        default:
            return 0xFF;
    }
}

// Carries out what the frame asked for. The length includes the command byte, and writes of the
// wrong length are dropped: 2 for a status write, 4 for a sector or block erase, at least 5 for a
// page program.
void NorFlash::endFrame(std::size_t length) {
    settle();
    State& s = state();
    if (ignored_ || length == 0) return;
    auto needsLatch = [&](const char* what) {
        if (!s.wel) boardLog(std::string("nor flash: ") + what + " ignored, write enable latch not set");
        return s.wel;
    };
    auto refused = [&](std::uint32_t address, std::uint32_t size) {
        if (!protectedRange(address, size)) return false;
        boardLog("nor flash: write to a protected block ignored");
        return true;
    };
    switch (command_) {
        case kWriteEnable:
            if (length == 1) s.wel = true;
            break;
        case kWriteDisable:
            if (length == 1) s.wel = false;
            break;
        case kWriteStatus:
            if (length == 2 && needsLatch("status write")) {
                // The busy and latch bits cannot be written: a value of 0xFF is stored as 0x9C.
                s.opStatus = static_cast<std::uint8_t>(address_ & kStatusWritable);
                start(Op::WriteStatus, 0, 0, timing_.writeStatus);
            }
            break;
        case kPageProgram: {
            // Only the page's start is kept, since onByte() has already placed the data by column:
            // address 0x012345 programs the page at 0x012300.
            const std::uint32_t page = address_ & kAddressMask & ~(kPageSize - 1);
            if (length < 5 || !needsLatch("page program") || refused(page, kPageSize)) break;
            // Asked for only after the checks, so a refused program uses up no fault. A stuck bit
            // is set in the data and therefore never cleared: 0x00 with stuck bits 0x04 programs
            // as 0x04.
            const std::uint8_t stuck = stuckBitsFor(page / kPageSize);
            for (std::uint32_t i = 0; i < kPageSize; ++i)
                s.opData[i] = static_cast<std::uint8_t>(pageBuffer_[i] | stuck);
            start(Op::Program, page, kPageSize, timing_.pageProgram);
            break;
        }
        case kSectorErase:
        case kBlockErase: {
            const std::uint32_t size = command_ == kSectorErase ? kSectorSize : kBlockSize;
            // An address anywhere inside the sector or block erases the whole of it.
            const std::uint32_t first = address_ & kAddressMask & ~(size - 1);
            if (length != 4 || !needsLatch("erase") || refused(first, size)) break;
            start(Op::Erase, first, size,
                  command_ == kSectorErase ? timing_.sectorErase : timing_.blockErase);
            break;
        }
        case kChipErase:
        case kChipErase2:
            // The range covers the whole chip, so any block protection at all refuses it.
            if (length != 1 || !needsLatch("chip erase") || refused(0, kSize)) break;
            start(Op::Erase, 0, kSize, timing_.chipErase);
            break;
        case kPowerDown:
            if (length == 1) s.poweredDown = true;
            break;
        case kReleasePowerDown:
            // Without a length check, both the bare command and the longer form that reads the id
            // wake the chip.
            s.poweredDown = false;
            break;
        default:
            break;
    }
}

}  // namespace vdev
