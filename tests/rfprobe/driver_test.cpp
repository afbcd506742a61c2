// The transceiver driver and the radio abstraction against the transceiver model: the bus traffic of the
// initialisation as the chip saw it, the status handling, and the delays in virtual time.
#include <gtest/gtest.h>

#include <cstring>

#include "RF.h"
#include "myRadio.h"
#include "radio_bench.h"
#include "spi.h"
#include "vmcu/cpu.h"

namespace rfprobe_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kPacket = {'1', '2', '3', '4', '5', '6', '7', '8'};

void initRadio() {
    // RF_Init talks to the chip over the bus, so the bus comes first. Its argument ends up in
    // RF_SETUP (frame 0x26, 0x15).
    spi_init();
    RF_Init(0x15);
}

// Loads a payload in transmit mode and waits for the chip's verdict (RF_TxData waits 20 ms).
void transmit(bool autoAck) {
    // Must follow the initialisation, which writes 0 to both registers. Without auto-acknowledge
    // the transmission ends in TX_DS; with it no receiver answers, and after the first attempt and
    // two retries it ends in MAX_RT. The flags are left set for the caller to look at.
    RF_WriteReg(W_REGISTER + EN_AA, autoAck ? 0x01 : 0x00);
    RF_WriteReg(W_REGISTER + SETUP_RETR, autoAck ? 0x02 : 0x00);
    uint8_t payload[8] = {'h', 'e', 'l', 'l', 'o'};
    RF_TxMode();
    RF_TxData(payload, sizeof payload);
}

TEST(RfDriver, InitialisationTrafficAsTheChipSawIt) {
    RadioBench bench;
    bench.board.radio.recordFrames(true);
    bench.run(initRadio);

    // A register write is 0x20 plus the register number: 0x26, 0x15 puts 0x15 into register 0x06.
    // Order matters: the reset pair 0x5A, 0xA5 comes first because it would undo the settings, and
    // ACTIVATE (0x50, 0x73) comes before the write to FEATURE (0x3D), which the chip ignores while
    // locked. The last frame, 0x1F, reads back the calibration written by 0x3F.
    const std::vector<Bytes> expected = {{0x53, 0x5A},
                                         {0x53, 0xA5},
                                         {0xE1, 0x00},
                                         {0xE2, 0x00},
                                         {0x27, 0x70},
                                         {0x22, 0x01},
                                         {0x23, 0x03},
                                         {0x25, 0x00},
                                         {0x31, 0x08},
                                         {0x30, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC},
                                         {0x2A, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC},
                                         {0x3F, 0x0A, 0x6D, 0x67, 0x9C, 0x46},
                                         {0x3A, 0x45, 0x21, 0xEF, 0x2C, 0x5A, 0x42},
                                         {0x39, 0x01},
                                         {0x3E, 0xF6, 0x37, 0x5D},
                                         {0x3B, 0x0B, 0xDF, 0x02},
                                         {0x3C, 0x00},
                                         {0x26, 0x15},
                                         {0x50, 0x73},
                                         {0x24, 0x00},
                                         {0x21, 0x00},
                                         {0x3D, 0x20},
                                         {0x1F}};
    const auto& frames = bench.board.radio.frames();
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].written, expected[i]) << "frame " << i;
        EXPECT_EQ(frames[i].answered.empty(), i + 1 < frames.size()) << "frame " << i;
    }
    EXPECT_EQ(frames.back().answered, (Bytes{0x0A, 0x6D, 0x67, 0x9C, 0x46}));
    EXPECT_EQ(bench.console(), "R_BB_cal_data: 0a 6d 67 9c 46\n");

    // What the chip made of it: configured, in neither mode yet, FEATURE taken after ACTIVATE.
    EXPECT_EQ(bench.board.radio.mode(), vdev::PacketTransceiver::Mode::PowerDown);
    EXPECT_EQ(bench.board.radio.reg(0x06), 0x15);
    EXPECT_EQ(bench.board.radio.reg(0x1D), 0x20);
    EXPECT_EQ(bench.board.radio.regBytes(0x10), (Bytes{0xCC, 0xCC, 0xCC, 0xCC, 0xCC}));
}

TEST(Transceiver, KeepsTheFamilysRules) {
    RadioBench bench;
    const auto& radio = bench.board.radio;
    bench.run([&] {
        initRadio();
        uint8_t calibration[6] = {};
        RF_ReadBuf(R_REGISTER + RF_CAL, calibration, sizeof calibration);
        EXPECT_EQ(Bytes(calibration, calibration + 6), (Bytes{0x45, 0x21, 0xEF, 0x2C, 0x5A, 0x42}));

        RF_WriteReg(ACTIVATE, 0x73);  // a second ACTIVATE locks the feature registers again
        RF_WriteReg(W_REGISTER + FEATURE, 0x04);
        EXPECT_EQ(radio.reg(FEATURE), 0x20);

        RF_WriteReg(RST_FSPI, 0xA5);  // the second step alone resets nothing
        EXPECT_EQ(radio.reg(RF_SETUP), 0x15);
        // The two steps in order do reset: RF_SETUP goes from 0x15 to its reset value 0x0F.
        RF_WriteReg(RST_FSPI, 0x5A);
        RF_WriteReg(RST_FSPI, 0xA5);
        EXPECT_EQ(radio.reg(RF_SETUP), 0x0F);

        uint8_t payload[8] = {};
        // The FIFO holds three payloads; the fourth is dropped and logged, which the check after
        // the run looks for.
        for (int i = 0; i < 4; i++) RF_WriteBuf(W_TX_PAYLOAD, payload, sizeof payload);
        EXPECT_EQ(radio.txFifoLevel(), 3u);
        EXPECT_EQ(radio.reg(STATUS) & 0x01, 0x01);  // TX_FULL
        RF_WriteReg(FLUSH_TX, 0);
        EXPECT_EQ(radio.txFifoLevel(), 0u);
    });
    EXPECT_TRUE(bench.logged("radio: transmit FIFO full"));
}

TEST(RfDriver, CalibrationMismatchPrintsTheReadBackAndTheError) {
    RadioBench bench;
    // Set before the run, because the driver compares the calibration while it initialises. The
    // bad read-back is zeros, and the error line follows the usual print.
    bench.board.radio.setOptions({/*calibrationMismatch=*/true});
    bench.run(initRadio);
    EXPECT_EQ(bench.console(), "R_BB_cal_data: 00 00 00 00 00\nBB_cal_data error\n");
}

// RF_GetStatus keeps bits 4 to 6 (MAX_RT, TX_DS, RX_DR). The pipe number in bits 1 to 3 and
// TX_FULL in bit 0 must not show: 0x0E and 0x0F both give 0, while 0x60 (RX_DR with TX_DS) comes
// through whole.
TEST(RfDriver, GetStatusKeepsOnlyTheThreeFlags) {
    RadioBench bench;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> seen;  // raw STATUS, RF_GetStatus
    bench.run([&] {
        auto look = [&] { seen.emplace_back(bench.board.radio.reg(0x07), RF_GetStatus()); };
        initRadio();
        look();  // receive FIFO empty: pipe number 7
        uint8_t payload[8] = {};
        for (int i = 0; i < 3; i++) RF_WriteBuf(W_TX_PAYLOAD, payload, sizeof payload);
        look();  // transmit FIFO full
        // The three waiting payloads would leave no room for the one transmit() loads later.
        RF_ClearFIFO();
        RF_RxMode();
        fromAir(bench.board, kPacket);
        look();  // a packet on pipe 0
        transmit(false);
        look();  // and a transmission done
    });
    const std::vector<std::pair<std::uint8_t, std::uint8_t>> expected = {
        {0x0E, 0x00}, {0x0F, 0x00}, {0x40, 0x40}, {0x60, 0x60}};
    EXPECT_EQ(seen, expected);
}

// One row per flag combination; the fields before timeOuts set it up and the rest say what
// RF_TX_CheckResult must change.
struct CheckCase {
    const char* name;
    bool receiveFirst;           // a packet waits (RX_DR) before the transmission
    int transmissions;           // 0, 1 or 2 (the second with auto-acknowledge, ending in MAX_RT)
    bool autoAck;                // the only transmission with auto-acknowledge
    int timeOuts, txOnly, acks;  // counter changes
    bool cleared;                // FIFOs and flags cleared afterwards
};

// Flags before the call, row by row: 0x10, 0x20, 0x60, 0x30 and 0x40. The first three each raise
// one counter and clear FIFOs and flags; the last two match no outcome and leave everything, a
// waiting packet included, as it was.
TEST(RfDriver, TxCheckResultCountsOnlyTheThreeOutcomes) {
    const CheckCase cases[] = {
        {"MAX_RT alone", false, 1, true, 1, 0, 0, true},
        {"TX_DS alone", false, 1, false, 0, 1, 0, true},
        {"TX_DS with RX_DR", true, 1, false, 0, 0, 1, true},
        {"TX_DS with MAX_RT", false, 2, false, 0, 0, 0, false},
        {"RX_DR alone", true, 0, false, 0, 0, 0, false},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        RadioBench bench;
        std::uint8_t statusBefore = 0, statusAfter = 0;
        uint8_t ack[8];
        // A fill pattern that kPacket does not contain, so untouched bytes can be told from
        // written ones.
        std::memset(ack, 0xA5, sizeof ack);
        // The counters are globals that run on from case to case, so the changes are compared, not
        // the values.
        const uint16_t timeOuts = time_out_count, txOnly = tx_only_count;
        const uint32_t acks = Payload_Count;
        bench.run([&] {
            initRadio();
            if (c.receiveFirst) {
                RF_RxMode();
                fromAir(bench.board, kPacket);
            }
            if (c.transmissions >= 1) transmit(c.autoAck);
            // Nothing clears TX_DS between the two, so MAX_RT joins it and the status reads 0x30.
            if (c.transmissions >= 2) transmit(true);
            statusBefore = RF_GetStatus();
            RF_TX_CheckResult(ack, sizeof ack);
            statusAfter = RF_GetStatus();
        });
        EXPECT_EQ(time_out_count - timeOuts, c.timeOuts);
        EXPECT_EQ(tx_only_count - txOnly, c.txOnly);
        EXPECT_EQ(Payload_Count - acks, static_cast<uint32_t>(c.acks));
        EXPECT_EQ(statusAfter, c.cleared ? 0 : statusBefore);
        // The receive FIFO is empty if it was flushed or if nothing had arrived; only RX_DR alone
        // keeps its packet.
        EXPECT_EQ(bench.board.radio.rxFifoLevel() == 0, c.cleared || !c.receiveFirst);
        if (c.acks)
            EXPECT_EQ(Bytes(ack, ack + 8), kPacket);
        else
            EXPECT_EQ(Bytes(ack, ack + 8), Bytes(8, 0xA5));
    }
}

TEST(RfDriver, DumpRxDataLeavesTheBufferAloneWithoutRxDr) {
    RadioBench bench;
    uint8_t before[8], after[8];
    uint8_t gotBefore = 9, gotAfter = 9;
    std::memset(before, 0xA5, sizeof before);
    std::memset(after, 0xA5, sizeof after);
    bench.run([&] {
        initRadio();
        RF_RxMode();
        gotBefore = RF_DumpRxData(before, sizeof before);
        fromAir(bench.board, kPacket);
        gotAfter = RF_DumpRxData(after, sizeof after);
    });
    EXPECT_EQ(gotBefore, 0);
    EXPECT_EQ(Bytes(before, before + 8), Bytes(8, 0xA5));
    EXPECT_EQ(gotAfter, 1);
    EXPECT_EQ(Bytes(after, after + 8), kPacket);
}

// The callback takes no context argument, so its calls are collected in a global, cleared for each
// case.
std::vector<uint8_t> g_callbacks;
void recordCallback(uint8_t status, rfRxPacket_ts) {
    g_callbacks.push_back(status);
}

TEST(RadioAbstraction, TransmitEndsAsSuccessWhetherDeliveredOrTimedOut) {
    struct Case {
        bool autoAck;
        const char* lines;
    } cases[] = {
        {false, "send data:hello\nstatus:20  rfMode:1\nTX_DS_FLAG\n"},
        {true, "send data:hello\nstatus:10  rfMode:1\nMAX_RT_FLAG\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        RadioBench bench;
        g_callbacks.clear();
        bench.run([&] {
            myRadio_init(0, recordCallback);
            myRadio_abort();
            RF_WriteReg(W_REGISTER + EN_AA, c.autoAck ? 0x01 : 0x00);
            RF_WriteReg(W_REGISTER + SETUP_RETR, c.autoAck ? 0x02 : 0x00);
            // Zeroed, so the three bytes after hello go out as 0.
            rfTxPacket_ts packet{};
            packet.len = 5;
            std::memcpy(packet.payload, "hello", 5);
            // Drops what the initialisation printed, so only the transmission's lines are
            // compared.
            bench.clearConsole();
            myRadio_transmit(&packet);
            myRadio_process();
            myRadio_process();  // back to idle: nothing more
        });
        EXPECT_EQ(bench.consoleSinceClear(), c.lines);
        // Exactly one call, the same for TX_DS and MAX_RT: the callback does not tell the user
        // that no acknowledgement came.
        EXPECT_EQ(g_callbacks, std::vector<uint8_t>{TX_STA_SECCESS});
        // Eight bytes on the air, whatever the packet's length said; with retries every attempt is heard.
        ASSERT_EQ(bench.sent.size(), c.autoAck ? 3u : 1u);
        EXPECT_EQ(bench.sent[0].payload, (Bytes{'h', 'e', 'l', 'l', 'o', 0, 0, 0}));
        EXPECT_EQ(bench.sent[0].channel, 0);
        EXPECT_EQ(bench.sent[0].address, (Bytes{0xCC, 0xCC, 0xCC, 0xCC, 0xCC}));
        // On MAX_RT the chip keeps the payload, so an empty FIFO shows that the driver flushed it.
        EXPECT_EQ(bench.board.radio.txFifoLevel(), 0u);
    }
}

// Each function counts in its own unit: 1 ms, 100 us, 10 us, and for delay_us also 10 us, so its
// count of 3 gives 30 us.
TEST(Delays, LastWhatTheySayInVirtualTime) {
    struct Case {
        void (*delay)(uint32_t);
        uint32_t count;
        vmcu::Ticks expected;
    } cases[] = {
        {delay1ms, 7, 7 * vmcu::kTicksPerMs},
        {delay100us, 13, 1300 * vmcu::kTicksPerUs},
        {delay10us, 25, 250 * vmcu::kTicksPerUs},
        {delay_us, 3, 30 * vmcu::kTicksPerUs},
    };
    for (const Case& c : cases) {
        RadioBench bench;
        vmcu::Ticks elapsed = 0;
        bench.run([&] {
            const vmcu::Ticks start = vmcu::now();
            c.delay(c.count);
            elapsed = vmcu::now() - start;
        });
        // On top of the counted clocks, per count: a few register accesses, and the last look at the counter
        // may come up to a microsecond after it got there.
        EXPECT_GE(elapsed, c.expected);
        // The allowance grows with the count: for count 7 it is 7 * 150 + 40 = 1090 ticks.
        EXPECT_LE(elapsed, c.expected + 150 * c.count + 40) << "count " << c.count;
    }
}

}  // namespace
}  // namespace rfprobe_test
