// USART1: frame timing, transmit flags and interrupt, reception and overrun.
#include <cstring>
#include <vector>

#include "periph_fixture.h"
#include "vmcu/periph/usart.h"

namespace periph_test {
namespace {

using vmcu::Ticks;
using vmcu::usart;

// A byte that left the port and the tick at which its stop bit ended. One tick is 10 ns: 8680
// ticks are 86.8 us.
struct Sent {
    std::uint8_t byte;
    Ticks end;
};

// Filled by the callback that UsartTest::SetUp installs, in the order the bytes leave.
std::vector<Sent> g_sent;

// The firmware's serial set-up: PA9/PA10 on AF7, 115200 baud from the 50 MHz PCLK2, 8N1.
void initSerial(std::uint32_t cr1Extra = 0) {
    setClocks(4, 2);
    configurePin(GPIOA, 9, Mode::Af, false, Pull::Up, 7);
    configurePin(GPIOA, 10, Mode::Af, false, Pull::Up, 7);
    RCC->APB2ENR |= RCC_APB2ENR_USART1EN;
    USART1->BRR = 0x1B2;  // 50 MHz / 115200 = 27.13 = 27 + 2/16
    // cr1Extra goes in with the same write that enables the port, so a test can have an interrupt
    // armed from the start.
    USART1->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE | cr1Extra;
}

class UsartTest : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        g_sent.clear();
        usart(1).onTransmit([](std::uint8_t b, Ticks end) { g_sent.push_back({b, end}); });
    }
    void TearDown() override {
        // Detached before the base class takes the board down, so no later byte lands in g_sent.
        usart(1).onTransmit(nullptr);
        BoardTest::TearDown();
    }
};

TEST_F(UsartTest, ResetState) {
    EXPECT_EQ(USART1->SR, USART_SR_TXE | USART_SR_TC);
    EXPECT_EQ(USART1->CR1, 0u);
    EXPECT_EQ(usart(1).byteTime(), vmcu::kNever);
}

TEST_F(UsartTest, ByteTimeAt115200IsTenBitTimes) {
    initSerial();
    // 0x1B2 is 434 PCLK2 cycles per bit, and 50 MHz / 434 = 115207.4, cut to a whole number. The
    // 434 cycles are 868 ticks, ten of which make the 8680 below.
    EXPECT_EQ(usart(1).baud(), 115207u);
    EXPECT_EQ(usart(1).byteTime(), 8680u);  // 86.8 us: start, 8 data, stop
    const Ticks start = vmcu::now();
    USART1->DR = 'O';
    while (!(USART1->SR & USART_SR_TXE)) {
    }
    USART1->DR = 'K';  // waits in the data register while 'O' is shifted out
    EXPECT_EQ(USART1->SR & USART_SR_TXE, 0u);
    // TC is set again only when the shift register and the data register are both empty, so the
    // loop ends after 'K'. The TC left from reset does not end it early: the TXE loop read SR, and
    // the write of 'K' then cleared the flag.
    while (!(USART1->SR & USART_SR_TC)) {
    }
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(g_sent[0].byte, 'O');
    EXPECT_EQ(g_sent[1].byte, 'K');
    // The tolerance covers the few ticks between taking start and the start bit of 'O'. 'K' was
    // already waiting, so its distance from 'O' is exact.
    EXPECT_NEAR(static_cast<double>(g_sent[0].end - start), 8680.0, 4.0);
    EXPECT_EQ(g_sent[1].end - g_sent[0].end, 8680u);  // back to back
}

struct FrameCase {
    const char* name;
    std::uint32_t cr1;
    std::uint32_t cr2;
    std::uint32_t brr;
    Ticks byteTime;
};
// GoogleTest finds this overload by argument type and prints the case's name in failure messages
// instead of its raw bytes.
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameFormat : public UsartTest, public ::testing::WithParamInterface<FrameCase> {};

// Only the computed time is checked and no byte is sent, so the pins need no set-up.
TEST_P(FrameFormat, SetsTheByteTime) {
    const FrameCase& c = GetParam();
    setClocks(4, 2);
    USART1->BRR = c.brr;
    USART1->CR2 = c.cr2;
    USART1->CR1 = USART_CR1_UE | USART_CR1_TE | c.cr1;
    EXPECT_EQ(usart(1).byteTime(), c.byteTime);
}

// At 0x1B2 a bit takes 868 ticks: nine data bits or two stop bits make 11 bits, 9548 ticks, and
// half a stop bit makes 9.5 bits, 8246. With OVER8 the fraction counts eighths, so 0x362 is 54 +
// 2/8, times 8 = 434 cycles again.
INSTANTIATE_TEST_SUITE_P(Table, FrameFormat,
                         ::testing::Values(FrameCase{"Baud9600", 0, 0, 0x1458,
                                                     104160},  // 5208 cycles per bit
                                           FrameCase{"NineDataBits", USART_CR1_M, 0, 0x1B2, 9548},
                                           FrameCase{"TwoStopBits", 0, 2u << 12, 0x1B2, 9548},
                                           FrameCase{"HalfStopBit", 0, 1u << 12, 0x1B2, 8246},
                                           FrameCase{"Oversampling8", USART_CR1_OVER8, 0, 0x362, 8680}),
                         [](const auto& info) { return std::string(info.param.name); });

// A transmitter driven by transmission-complete interrupts, as the firmware's driver is.
const char* g_text = nullptr;
std::size_t g_next = 0;
// One entry per call of onUsart, including calls that find nothing left to send.
std::vector<Ticks> g_tcInterrupts;

// Sends the next character of g_text on each TC interrupt until g_next reaches the terminating
// zero. The time is taken before any register access because the test compares it exactly with the
// end of the stop bit.
void onUsart() {
    g_tcInterrupts.push_back(vmcu::now());
    if (USART1->SR & USART_SR_TC) {
        // Status bits ignore a written 1, so this clears TC alone. After the last character no DR
        // write follows to clear it, and without this line the interrupt would stay pending.
        USART1->SR = ~USART_SR_TC;
        if (g_text[g_next]) USART1->DR = static_cast<std::uint8_t>(g_text[g_next++]);
    }
}

TEST_F(UsartTest, TransmissionCompleteInterruptFollowsTheLastByte) {
    initSerial();
    g_text = "hello";
    g_next = 0;
    g_tcInterrupts.clear();
    // TC is set from reset: enabling its interrupt takes one at once, which finds nothing to send.
    g_next = std::strlen(g_text);
    USART1->CR1 |= USART_CR1_TCIE;
    onInterrupt(USART1_IRQn, onUsart);
    (void)static_cast<std::uint32_t>(USART1->SR);  // an access: the pending interrupt comes in
    ASSERT_EQ(g_tcInterrupts.size(), 1u);
    // The test sends character 0 itself, so the handler goes on from character 1.
    g_next = 1;
    USART1->DR = static_cast<std::uint8_t>(g_text[0]);
    while (g_sent.size() < 5 || g_tcInterrupts.size() < 6) __WFI();
    // Ten quiet byte times give a surplus byte or interrupt the chance to show up before the
    // counts are checked.
    spinUntil(vmcu::now() + 10 * usart(1).byteTime());
    ASSERT_EQ(g_sent.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(g_sent[i].byte, g_text[i]);
    // One interrupt per byte, each the moment its stop bit ends; none after the last one is handled.
    ASSERT_EQ(g_tcInterrupts.size(), 6u);
    // Entry 0 is the interrupt taken on enabling TCIE, hence the shift by one.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(g_tcInterrupts[i + 1], g_sent[i].end);
    EXPECT_EQ(USART1->SR & USART_SR_TC, 0u);
}

// TC is cleared by reading SR while it is set and then writing DR. The first write has no SR read
// before it and leaves TC set; the second follows the TXE loop's reads.
TEST_F(UsartTest, StatusReadThenDataWriteClearsTransmissionComplete) {
    initSerial();
    USART1->DR = 'a';
    EXPECT_NE(USART1->SR & USART_SR_TC, 0u);  // still set from reset: nothing cleared it
    while (!(USART1->SR & USART_SR_TXE)) {
    }
    USART1->DR = 'b';  // SR was just read with TC set
    EXPECT_EQ(USART1->SR & USART_SR_TC, 0u);
}

std::vector<std::uint8_t> g_received;
Ticks g_lastReceive = 0;
void onReceive() {
    g_lastReceive = vmcu::now();
    // Reading DR clears RXNE; otherwise the interrupt would be taken again for the same byte.
    if (USART1->SR & USART_SR_RXNE) g_received.push_back(static_cast<std::uint8_t>(USART1->DR));
}

TEST_F(UsartTest, ReceivedBytesRaiseTheInterruptAtTheLinePace) {
    initSerial(USART_CR1_RXNEIE);
    g_received.clear();
    onInterrupt(USART1_IRQn, onReceive);
    const std::uint8_t frame[] = {0xAA, 0x75, 0x01};
    usart(1).receive(frame, sizeof frame);
    const Ticks start = vmcu::now();
    while (g_received.size() < 3) __WFI();
    EXPECT_EQ(g_received, std::vector<std::uint8_t>(frame, frame + 3));
    // The first byte also takes its full time on the line: 3 * 8680 = 26040 ticks from the call to
    // the last interrupt.
    EXPECT_EQ(g_lastReceive - start, 3 * usart(1).byteTime());
    EXPECT_EQ(USART1->SR & USART_SR_RXNE, 0u);
}

TEST_F(UsartTest, OverrunKeepsTheUnreadByte) {
    initSerial();
    usart(1).receiveFrame('1');
    usart(1).receiveFrame('2');
    // SR is read once into a local because this read is also the first half of the sequence that
    // clears ORE.
    const std::uint32_t sr = USART1->SR;
    EXPECT_EQ(sr & (USART_SR_RXNE | USART_SR_ORE), USART_SR_RXNE | USART_SR_ORE);
    EXPECT_EQ(USART1->DR, static_cast<std::uint32_t>('1'));
    EXPECT_EQ(USART1->SR & (USART_SR_RXNE | USART_SR_ORE), 0u);  // SR then DR read cleared ORE
}

TEST_F(UsartTest, IdleLineFollowsTheLastByte) {
    initSerial();
    usart(1).receiveFrame('x');
    (void)static_cast<std::uint32_t>(USART1->DR);
    // IDLE needs a whole frame time of quiet line after the last byte; the 10 ticks put the check
    // just past it.
    spinUntil(vmcu::now() + usart(1).byteTime() + 10);
    // This SR read and the DR read after it form the sequence that clears IDLE.
    EXPECT_NE(USART1->SR & USART_SR_IDLE, 0u);
    (void)static_cast<std::uint32_t>(USART1->DR);
    EXPECT_EQ(USART1->SR & USART_SR_IDLE, 0u);
}

// The port is clocked and enabled as in initSerial, but PA9 and PA10 are left unconfigured. Both
// directions must then drop their byte and log why.
TEST_F(UsartTest, NothingLeavesWithoutThePinOnItsAlternateFunction) {
    setClocks(4, 2);
    RCC->APB2ENR |= RCC_APB2ENR_USART1EN;
    USART1->BRR = 0x1B2;
    USART1->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;
    USART1->DR = 'x';
    usart(1).receiveFrame('y');
    spinUntil(vmcu::now() + 2 * usart(1).byteTime());
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(USART1->SR & USART_SR_RXNE, 0u);
    EXPECT_TRUE(logged("TX is on no pin"));
    EXPECT_TRUE(logged("RX is on no pin"));
}

}  // namespace
}  // namespace periph_test
