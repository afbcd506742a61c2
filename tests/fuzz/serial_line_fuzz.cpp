// Whatever a service computer (or a broken cable) puts on the serial line, into the running remote: each
// input arrives as frames on USART1's RX line, through the UART model into the firmware's own receive
// interrupt, frame end and both dialects (maintenance frames 0xAA 0x75, upload frames "GIAP"); then one valid
// request must still be answered exactly, byte for byte.
//
// The remote boots once on its board and keeps running from input to input: the bench pauses the firmware
// when an input's answer is out and resumes it with the next input, so an input costs tens of virtual
// milliseconds instead of a boot. Before each frame and before the check the firmware has finished with
// everything it received, by its own paths (the frame end has handled the frame and cleared the receive
// record, the send queue is empty, the line and the NOR flash are idle). What the inputs stored stays, as on
// a unit on the bench: FRAM and NOR contents and the upload's handshake state.
//
// Input: byte 0 picks the request checked at the end (bit 0: a FRAM read or an upload read-back; bits 1..7:
// which bytes or which packet). Then chunks: a control byte, a 16-bit little-endian length (clipped to what
// is left) and the bytes. The control byte's bits 0..1 say what follows the chunk: 0 the next chunk back to
// back, 1 a 15 ms pause (still the same frame), 2 or 3 the frame's end.
//
// The store request of an upload's last packet restarts the unit, and a restart needs fresh memory, which an
// in-process run cannot give: a store request whose packet number equals its packet count goes out with the
// count raised by one (and its sum mended when it was right), so the packet is still stored and the upload
// stays open. The restart itself is covered by the upload tests. So is the restart after 10 s without an
// upload frame during an upload: while one is open, a read-back request with a wrong sum (answered "ER",
// nothing else) goes before each frame, and a frame has at most kMaxPauses pauses.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "UART.h"
#include "UserGlobals.h"
#include "vboard/bench.h"
#include "vboard/t60.h"
#include "vmcu/cpu.h"
#include "vmcu/event.h"
#include "vmcu/periph/usart.h"

int firmware_main();
extern "C" void SystemInit();

namespace {

using Bytes = std::vector<std::uint8_t>;
using vmcu::Ticks;

constexpr std::size_t kMaxFrames = 16;        // more frames per input only cost time
constexpr std::size_t kMaxPauses = 64;        // a frame lasts a second at most
constexpr std::size_t kMaxFrameBytes = 2400;  // the receive buffer's 2148 and a tail that is dropped
constexpr Ticks kShortPause = 15 * vmcu::kTicksPerMs;
constexpr Ticks kPoll = vmcu::kTicksPerMs;
constexpr Ticks kMostHandling = 10 * vmcu::kTicksPerSecond;  // the slowest frame takes well under a second
constexpr Ticks kKeyInterval = 50 * vmcu::kTicksPerSecond;   // the unit switches itself off after 120 s

[[noreturn]] void fault(const std::string& what, const Bytes& expected = {}, const std::string& got = {}) {
    std::fprintf(stderr, "serial_line_fuzz: %s at %.6f s\n", what.c_str(), vmcu::toSeconds(vmcu::now()));
    if (!expected.empty()) {
        std::fprintf(stderr, "expected:");
        for (std::uint8_t b : expected) std::fprintf(stderr, " %02X", b);
        std::fprintf(stderr, "\nreceived:");
        for (char c : got) std::fprintf(stderr, " %02X", static_cast<std::uint8_t>(c));
        std::fprintf(stderr, "\n");
    }
    std::abort();
}

std::uint16_t le16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
void putLe16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
std::uint32_t le32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(le16(b, at)) | static_cast<std::uint32_t>(le16(b, at + 2)) << 16;
}
void putLe32(Bytes& b, std::size_t at, std::uint32_t v) {
    putLe16(b, at, v);
    putLe16(b, at + 2, v >> 16);
}

// Upload frames: "GIAP", a byte sum over everything from offset 8, command, area, packet number, packet
// count, data length, data.
constexpr std::size_t kUploadHead = 16;
std::uint32_t uploadSum(const Bytes& frame, std::size_t end) {
    std::uint32_t sum = 0;
    for (std::size_t i = 8; i < end; ++i) sum += frame[i];
    return sum;
}

void keepUploadOpen(Bytes& frame) {
    if (frame.size() < kUploadHead || std::memcmp(frame.data(), "GIAP", 4) != 0 || frame[8] != '3') return;
    const std::uint16_t bag = le16(frame, 10);
    if (le16(frame, 12) != bag) return;
    // The sum as the firmware checks it: over the data the header announces, inside the bytes it keeps.
    const std::size_t kept = std::min<std::size_t>(frame.size(), UART0_REC_LENGTH);
    const std::size_t end = 8 + 8 + static_cast<std::size_t>(le16(frame, 14));
    const bool sumRight = end <= kept && uploadSum(frame, end) == le32(frame, 4);
    putLe16(frame, 12, bag + 1u);
    if (sumRight) putLe32(frame, 4, uploadSum(frame, end));
}

struct Frame {
    Bytes bytes;
    std::vector<std::size_t> pauses;  // a short pause after this many bytes
};

std::vector<Frame> framesOf(const std::uint8_t* data, std::size_t size) {
    std::vector<Frame> frames(1);
    for (std::size_t i = 0; i < size && frames.size() <= kMaxFrames;) {
        const std::uint8_t control = data[i];
        std::size_t length = i + 2 < size ? static_cast<std::size_t>(data[i + 1] | data[i + 2] << 8) : 0;
        i = std::min(i + 3, size);
        length = std::min(length, size - i);
        Frame& frame = frames.back();
        const std::size_t room = kMaxFrameBytes - frame.bytes.size();
        frame.bytes.insert(frame.bytes.end(), data + i, data + i + std::min(length, room));
        i += length;
        if ((control & 3) == 1 && frame.pauses.size() < kMaxPauses)
            frame.pauses.push_back(frame.bytes.size());
        if ((control & 3) >= 2) frames.emplace_back();
    }
    if (frames.size() > kMaxFrames || frames.back().bytes.empty()) frames.pop_back();
    return frames;
}

// The remote on its board, booted once and paused between inputs; never destroyed (the paused firmware's
// contexts live until the process ends).
class Remote {
  public:
    Remote() : bench_(board_), keyDown_([this] { tapKey(); }), keyUp_([this] { releaseKey(); }) {
        board_.setKey(Key::Power, true);
        bench_.powerUp({0, vmcu::resetflag::kPor | vmcu::resetflag::kPin, vmcu::kNever});
        keyUp_.scheduleAt(vmcu::seconds(1));  // the power key's first press switches the unit on
        keyDown_.scheduleAt(kKeyInterval);
        bench_.pauseAt(vmcu::seconds(3));
        const vmcu::StopReason why = bench_.run([] { firmware_main(); }, &SystemInit);
        if (why != vmcu::StopReason::Paused) fault(std::string("start-up ended: ") + vmcu::toString(why));
        waitIdle();
    }

    void send(const Frame& frame) {
        keepUploadAlive();
        sendFrame(frame);
    }

    void sendFrame(const Frame& frame) {
        std::size_t from = 0;
        for (std::size_t to : frame.pauses) {
            sendBytes(frame.bytes, from, to);
            advance(vmcu::now() + kShortPause);
            from = to;
        }
        sendBytes(frame.bytes, from, frame.bytes.size());
        waitIdle();
    }

    // The valid request at the end of every input and its exact answer.
    void check(std::uint8_t choice) {
        Bytes request, expected;
        const unsigned which = choice >> 1;
        if (choice & 1) {
            // Read-back of one packet of firmware area 1.
            const std::uint16_t packet = static_cast<std::uint16_t>(which + 1);
            request = {'G', 'I', 'A', 'P', 0, 0, 0, 0, '4', '1', 0, 0, 0, 0, 0, 0};
            putLe16(request, 10, packet);
            putLe32(request, 4, uploadSum(request, request.size()));
            expected = request;
            putLe16(expected, 14, 1024);
            const std::uint8_t* nor = board_.nor->data() + 1024u * (packet - 1u);
            expected.insert(expected.end(), nor, nor + 1024);
            putLe32(expected, 4, uploadSum(expected, expected.size()));
        } else {
            // Eight bytes of the FRAM.
            const std::uint16_t address = static_cast<std::uint16_t>(which * 8);
            request = {0xAA, 0x75, 0x28, 0x00, 0x08, 0x00, 'S', 0x00, 'R', 0x00, 0, 0, 8, 0};
            putLe16(request, 10, address);
            expected = {0x55, 0x7A, 0x28, 0x00, 0x08, 0x00};
            const std::uint8_t* fram = board_.fram->data() + address;
            expected.insert(expected.end(), fram, fram + 8);
        }
        keepUploadAlive();
        bench_.clearSerial();
        sendFrame(Frame{request, {}});
        const std::string& got = bench_.serial();
        if (got.size() != expected.size() || std::memcmp(got.data(), expected.data(), got.size()) != 0)
            fault("the valid request was not answered as it should be", expected, got);
        bench_.clearSerial();
    }

  private:
    using Key = vboard::t60::Key;

    void keepUploadAlive() {
        if (U0_Iap_Flag == 0) return;
        const Bytes wrongSum = {'G', 'I', 'A', 'P', 0, 0, 0, 0, '4', '1', 1, 0, 1, 0, 0, 0};
        sendFrame(Frame{wrongSum, {}});
    }

    // The unit stays on: a short key stroke now and then, which only wakes the dimmed unit.
    void tapKey() {
        board_.setKey(Key::Back, true);
        keyUp_.scheduleIn(vmcu::kTicksPerSecond / 10);
        keyDown_.scheduleIn(kKeyInterval);
    }
    void releaseKey() {
        board_.setKey(Key::Back, false);
        board_.setKey(Key::Power, false);
    }

    void advance(Ticks until) {
        bench_.pauseAt(until);
        const vmcu::StopReason why = bench_.resume();
        if (why != vmcu::StopReason::Paused) fault(std::string("the unit stopped: ") + vmcu::toString(why));
    }

    void sendBytes(const Bytes& bytes, std::size_t from, std::size_t to) {
        if (from == to) return;
        bench_.sendSerial(
            Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to)));
        advance(vmcu::now() + (to - from) * vmcu::usart(board_.consoleUsart()).byteTime());
    }

    // Everything received has been handled and answered: the frame end has cleared the receive record, the
    // send queue is empty, the last byte has left the line and the NOR flash has finished.
    bool idle() {
        return Uart.Rec0.Counter == 0 && Uart.Rec0.OverTimeCnt >= UART0_OVERTIME_IDLE &&
               Uart.SendAlig.Length == 0 && Uart.Txd0.Sending == 0 && !board_.nor->busy();
    }
    // The first look comes a while after the last byte: the interrupt that takes a byte from the data
    // register runs only after the byte's own event.
    void waitIdle() {
        const Ticks limit = vmcu::now() + kMostHandling;
        do {
            if (vmcu::now() > limit) fault("the firmware did not finish with its input");
            advance(vmcu::now() + kPoll);
        } while (!idle());
    }

    vboard::t60::Board board_;
    vboard::Bench bench_;
    vmcu::Event keyDown_, keyUp_;
};

Remote* remote = nullptr;

}  // namespace

// The boot happens before the first input, outside the fuzzer's time limit per input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    remote = new Remote;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    for (Frame& frame : framesOf(data + 1, size - 1)) {
        keepUploadOpen(frame.bytes);
        remote->send(frame);
    }
    remote->check(data[0]);
    return 0;
}
