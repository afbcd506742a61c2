/*
 * Models a serial FRAM behind the SPI frame hooks: the first byte picks the command, and later
 * bytes carry address, data or status. Array bytes are stored as they arrive, while status and
 * write-enable changes wait for the end of the frame. Array and chip state both sit in shared
 * mappings, so they outlive a boot.
 */
#include "vdev/fram.h"

#include <new>
#include <optional>
#include <type_traits>

namespace vdev {

namespace {

enum Command : std::uint8_t {
    kWriteStatus = 0x01,
    kWrite = 0x02,
    kRead = 0x03,
    kWriteDisable = 0x04,
    kReadStatus = 0x05,
    kWriteEnable = 0x06,
};

constexpr std::uint8_t kStatusWel = 0x02;
constexpr std::uint8_t kStatusWritable = 0x8C;  // BP0, BP1 (bits 2, 3) and WPEN (bit 7)
// Works as a mask only while kSize is a power of two.
constexpr std::uint32_t kAddressMask = Fram::kSize - 1;

}  // namespace

std::unique_ptr<Fram> Fram::open(const std::string& path, std::string& error) {
    static_assert(std::is_trivially_copyable_v<State>, "the shared state must be plain data");
    std::optional<SharedMemory> array = SharedMemory::chipImage(path, kSize, "FRAM", error);
    if (!array) return nullptr;
    return std::unique_ptr<Fram>(new Fram(std::move(*array), SharedMemory::anonymous(sizeof(State))));
}

Fram::Fram(SharedMemory array, SharedMemory state) : array_(std::move(array)), state_(std::move(state)) {
    // The state has its own anonymous mapping, so the protection bits never reach the image file
    // and last only for the run.
    new (state_.data()) State{true, false, 0};
}

Fram::~Fram() {
    disconnect();
}

void Fram::supply(bool on) {
    State& s = state();
    if (on == s.powered) return;
    // Dropping the frame first keeps its end from executing; array bytes already stored remain.
    if (!on) abandonFrame();
    s.powered = on;
    s.wel = false;
}

std::uint8_t Fram::status() const {
    const State& s = state();
    return static_cast<std::uint8_t>((s.wel ? kStatusWel : 0) | s.statusBits);
}

bool Fram::writable(std::uint32_t address) const {
    const unsigned bp = (state().statusBits >> 2) & 3u;
    if (bp == 0) return true;
    // With statusBits 0x08, bp is 2 and first is half of kSize; with bp 3, first is 0 and nothing
    // can be written.
    const std::uint32_t first = kSize - (kSize >> (3 - bp));  // the top quarter, half, or all
    return (address & kAddressMask) < first;
}

void Fram::beginFrame() {
    ignored_ = false;
    writing_ = false;
    address_ = 0;
}

std::uint8_t Fram::onByte(std::size_t position, std::uint8_t mosi) {
    State& s = state();
    if (position == 0) {
        command_ = mosi;
        ignored_ = !s.powered;
        // A write without the latch is decoded but stores nothing.
        writing_ = mosi == kWrite && s.wel;
        if (mosi == kWrite && !s.wel && s.powered)
            boardLog("fram: write ignored, write enable latch not set");
        return 0xFF;
    }
    if (ignored_) return 0xFF;
    switch (command_) {
        case kReadStatus:
            return status();
        case kWriteStatus:
            if (position == 1) newStatus_ = mosi;
            return 0xFF;
        case kRead:
        case kWrite:
            if (position <= 2) {
                // The high address byte comes first; bits beyond the array are dropped.
                address_ = ((address_ << 8) | mosi) & kAddressMask;
                return 0xFF;
            }
            if (command_ == kRead) {
                std::uint8_t v = array_.data()[address_];
                address_ = (address_ + 1) & kAddressMask;
                return v;
            }
            if (writing_ && writable(address_)) array_.data()[address_] = mosi;
            // The address moves on even when the byte was refused, and wraps from the last byte to
            // 0.
            address_ = (address_ + 1) & kAddressMask;
            return 0xFF;
        default:
            return 0xFF;
    }
}

void Fram::endFrame(std::size_t length) {
    State& s = state();
    if (ignored_ || length == 0) return;
    switch (command_) {
        case kWriteEnable:
            // Enabling counts only as a frame of exactly one byte.
            if (length == 1) s.wel = true;
            break;
        case kWriteDisable:
            if (length == 1) s.wel = false;
            break;
        case kWrite:
            // Each write frame uses up the latch, so the next one needs a new write enable.
            s.wel = false;
            break;
        case kWriteStatus:
            // Length 2 ensures that newStatus_ came in this frame; the mask keeps the latch bit
            // out of statusBits, as status() adds it from wel.
            if (length >= 2 && s.wel) s.statusBits = newStatus_ & kStatusWritable;
            s.wel = false;
            break;
        default:
            break;
    }
}

}  // namespace vdev
