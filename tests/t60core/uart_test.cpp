// The serial driver without the kernel: what the send queue takes and refuses, and how the receiver collects
// a frame and ends it on silence, with bytes arriving on USART1 at 115200 baud.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UART.h"
#include "drain_send_queue.h"
#include "on_board.h"
#include "vmcu/cpu.h"
#include "vmcu/periph/usart.h"

namespace {

using t60_test::drainSendQueue;
using t60_test::OnBoardTest;
using t60_test::OnBoardTestP;
using vboard::spinUntil;

// One row of the queue test: two putb calls in a row on an empty queue, the first with `queued`
// bytes and the second with `added`. In the row {2000, 49, 1, 2000} the sum is 2049, one more than
// the queue holds, so the second call is refused and the length stays 2000.
struct QueueCase {
    std::uint16_t queued;  // bytes already waiting
    std::uint16_t added;
    // What the second putb returns: 0 when the message was taken, 1 when it was refused.
    std::uint8_t result;
    // Serves twice: as the queue length after the second call and as the number of bytes that
    // finally reach the line.
    std::uint16_t lengthAfter;
};

class SendQueue : public OnBoardTestP<QueueCase> {};

TEST_P(SendQueue, TakesAMessageWholeOrNotAtAll) {
    const QueueCase c = GetParam();
    std::vector<std::uint8_t> bytes(LEN_UART0_SEND_ALIG, 0x5A);
    // 0xFF is neither of the two answers, so a boot body that never ran cannot pass.
    std::uint8_t result = 0xFF;
    boot([&] {
        Uart.Init(UART0_BPS);
        Uart.putb(0, c.queued, bytes.data());
        result = Uart.putb(0, c.added, bytes.data());
        // The length has to be read before draining, which sends the waiting bytes out.
        EXPECT_EQ(Uart.SendAlig.Length, c.lengthAfter);
        drainSendQueue();
    });
    EXPECT_EQ(result, c.result);
    // A refused message must not leave a part of itself behind: after {1, 2048} exactly one byte
    // is sent.
    EXPECT_EQ(bench.serial().size(), c.lengthAfter);
}

// The rows sit on both sides of the limit: 2047 + 1 and 2000 + 48 fill the queue exactly, and 2000
// + 49 is over by one. A message of no bytes is accepted and changes nothing.
INSTANTIATE_TEST_SUITE_P(Lengths, SendQueue,
                         ::testing::Values(QueueCase{0, 0, 0, 0}, QueueCase{0, 1, 0, 1},
                                           QueueCase{0, 2048, 0, 2048}, QueueCase{2048, 1, 1, 2048},
                                           QueueCase{2047, 1, 0, 2048}, QueueCase{2000, 48, 0, 2048},
                                           QueueCase{2000, 49, 1, 2000}, QueueCase{1, 2048, 1, 1}));

struct TextCase {
    std::size_t length;
    std::uint8_t result;
};

class SendText : public OnBoardTestP<TextCase> {};

// A text is queued without its terminating zero; one longer than the queue is refused, however long.
TEST_P(SendText, IsQueuedWithoutItsTerminator) {
    const std::string text(GetParam().length, 'x');
    std::uint8_t result = 0xFF;
    std::uint16_t length = 0xFFFF;
    boot([&] {
        Uart.Init(UART0_BPS);
        result = Uart.puts(text.c_str());
        length = Uart.SendAlig.Length;
    });
    EXPECT_EQ(result, GetParam().result);
    // A refused text leaves the queue empty, with no truncated beginning in it.
    EXPECT_EQ(length, GetParam().result == 0 ? GetParam().length : 0u);
}

// 65536 + 5 is there because it becomes 5 when cut to 16 bits; a length narrowed before the
// comparison would let this text through.
INSTANTIATE_TEST_SUITE_P(Lengths, SendText,
                         ::testing::Values(TextCase{0, 0}, TextCase{3, 0}, TextCase{2048, 0},
                                           TextCase{2049, 1}, TextCase{65536 + 5, 1}));

using Transmitter = OnBoardTest;

TEST_F(Transmitter, OneByteChunkEndsAtItsTransmissionComplete) {
    std::uint16_t remaining = 0xFFFF;
    std::uint8_t sendingAfterStart = 0, sendingAfterLine = 1;
    boot([&] {
        Uart.Init(UART0_BPS);
        Uart.puts("A");
        Uart.PopAlignmentSend();
        // The count is already 0 while the byte is still on its way, so Length cannot tell whether
        // the chunk has ended; Sending can.
        remaining = Uart.Txd0.Length;
        sendingAfterStart = Uart.Txd0.Sending;
        // The second byte time leaves room for the end of the transmission to be handled after the
        // byte itself.
        spinUntil(vmcu::now() + 2 * vmcu::usart(1).byteTime());
        sendingAfterLine = Uart.Txd0.Sending;
    });
    EXPECT_EQ(remaining, 0u);
    EXPECT_EQ(sendingAfterStart, 1u);
    EXPECT_EQ(sendingAfterLine, 0u);
    EXPECT_EQ(bench.serial(), "A");
}

// The UART task's receive side every 10 ms, from `start` on: the byte counts of the frames it ended.
std::vector<unsigned> framesEnded(vmcu::Ticks start, vmcu::Ticks until) {
    std::vector<unsigned> frames;
    // Cycle times are counted from `start` and not from the end of the previous call, so the
    // running time of one cycle does not shift the next.
    for (vmcu::Ticks t = start; t < until; t += 10 * vmcu::kTicksPerMs) {
        spinUntil(t);
        unsigned before = Uart.Rec0.Counter;
        Uart.eTaskReceiveOK();
        // A frame has ended when the counter falls to 0 within the call; its size is therefore the
        // value read before the call.
        if (before != 0 && Uart.Rec0.Counter == 0) frames.push_back(before);
    }
    return frames;
}

struct FrameCase {
    const char* name;
    double pauseMs;                // silence between the two halves of the input
    std::vector<unsigned> frames;  // frames ended, by byte count
};

class Receiver : public OnBoardTestP<FrameCase> {};

TEST_P(Receiver, EndsAFrameOnlyAfterTwentyToThirtyMillisecondsOfSilence) {
    const std::vector<std::uint8_t> half = {0xAA, 0x75, 0x10};
    std::vector<unsigned> frames;
    boot([&] {
        Uart.Init(UART0_BPS);
        const vmcu::Ticks t0 = vmcu::now();
        bench.sendSerial(half);
        spinUntil(t0 + vmcu::seconds(GetParam().pauseMs / 1000.0));
        bench.sendSerial(half);
        // The task's cycle runs 5 ms out of step with the input.
        frames = framesEnded(t0 + 5 * vmcu::kTicksPerMs, t0 + vmcu::seconds(0.5));
    });
    EXPECT_EQ(frames, GetParam().frames);
}

// A pause of 15 ms is too short to end a frame, so the two halves of 3 bytes count as one frame of
// 6, while 35 ms separates them. The names become part of the test names, where gtest accepts only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Pauses, Receiver,
                         ::testing::Values(FrameCase{"pause_15ms_one_frame", 15, {6}},
                                           FrameCase{"pause_35ms_two_frames", 35, {3, 3}}),
                         [](const auto& info) { return std::string(info.param.name); });

using ReceivedFrame = OnBoardTest;

TEST_F(ReceivedFrame, IsTakenInTheThirdCycleAfterItsLastByteAndNeverAgain) {
    std::vector<unsigned> counts;
    boot([&] {
        Uart.Init(UART0_BPS);
        const std::uint8_t frame[] = {'G', 'I', 'A', 'P'};
        bench.sendSerial({frame, frame + sizeof frame});
        spinUntil(vmcu::now() + 5 * vmcu::usart(1).byteTime());  // the last byte is in
        // The calls follow each other without a wait, so the frame is ended by the number of calls
        // and not by elapsed time.
        for (int cycle = 0; cycle < 200; cycle++) {
            Uart.eTaskReceiveOK();
            counts.push_back(Uart.Rec0.Counter);
        }
    });
    ASSERT_EQ(counts.size(), 200u);
    EXPECT_EQ(counts[0], 4u);
    EXPECT_EQ(counts[1], 4u);
    EXPECT_EQ(counts[2], 0u);
    for (unsigned c : counts) EXPECT_TRUE(c == 4 || c == 0);
}

TEST_F(ReceivedFrame, OverlongKeepsItsFirstBytesAndNothingBeyondTheBuffer) {
    std::vector<std::uint8_t> input(UART0_REC_LENGTH + 1);
    // Stepping by 7 makes the pattern repeat only after 256 bytes, so a byte lost or shifted near
    // the start of the buffer shows up in the comparison.
    for (std::size_t i = 0; i < input.size(); i++) input[i] = static_cast<std::uint8_t>(i * 7 + 1);
    std::uint16_t counter = 0;
    std::vector<std::uint8_t> stored;
    boot([&] {
        Uart.Init(UART0_BPS);
        bench.sendSerial(input);
        spinUntil(vmcu::now() + (input.size() + 2) * vmcu::usart(1).byteTime());
        counter = Uart.Rec0.Counter;
        stored.assign(Uart.Rec0.Buffer, Uart.Rec0.Buffer + UART0_REC_LENGTH);
    });
    EXPECT_EQ(counter, UART0_REC_LENGTH);
    // The input is one byte longer than the buffer; the expected content is all of it but that
    // last byte.
    EXPECT_EQ(stored, std::vector<std::uint8_t>(input.begin(), input.end() - 1));
}

}  // namespace
