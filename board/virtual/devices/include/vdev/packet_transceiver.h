// A 2.4 GHz packet transceiver of the nRF24L01 family on a three-wire SPI bus, with the family's extensions:
// five calibration registers (0x19, 0x1A, 0x1B, 0x1E, 0x1F; the baseband one, 0x1F, reads back what was
// written), a two-step soft reset (0x53 with 0x5A, then 0x53 with 0xA5) and chip enable raised and lowered by
// the commands 0xFD and 0xFC (there is no chip-enable line).
//
// Registers and commands follow the nRF24L01: CONFIG (PWR_UP, PRIM_RX, CRC), auto-acknowledge and
// retransmission, pipes with their addresses and static payload widths, channel, RF_SETUP (data rate),
// STATUS (RX_DR, TX_DS, MAX_RT cleared by writing ones; the receive pipe; TX_FULL), FIFO_STATUS, and
// DYNPD/FEATURE, which take writes only after ACTIVATE 0x73. Three-level transmit and receive FIFOs with
// W_TX_PAYLOAD, R_RX_PAYLOAD, R_RX_PL_WID, FLUSH_TX and FLUSH_RX. The calibration registers hold 0x1F five
// bytes, 0x1A six, 0x1E and 0x1B three, 0x19 one.
//
// Transmit: powered up, PRIM_RX clear and chip enable on, the payload at the head of the transmit FIFO goes
// on the air after the 130 us settling and its air time; then TX_DS sets and the next payload follows. With
// auto-acknowledge on pipe 0 nobody on this air answers: after the retransmissions MAX_RT sets and the
// payload stays. A transmission once started completes unless the chip is powered down. Receive: powered up,
// PRIM_RX set and chip enable on, a packet on the channel whose address and length fit an enabled pipe lands
// in the receive FIFO and sets RX_DR. Everything else is dropped, with the reason in the board log, which
// also shows every change of mode and every packet.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vdev/three_wire_spi.h"

namespace vdev {

// A packet on the air: the channel, the address (bytes in the order the address registers hold them, the
// first byte first) and the payload.
struct AirPacket {
    std::uint8_t channel = 0;
    std::vector<std::uint8_t> address;
    std::vector<std::uint8_t> payload;
};

class PacketTransceiver final : public ThreeWireTarget {
  public:
    struct Options {
        // The chip ignores writes to its baseband calibration register (0x1F), which keeps its power-on
        // zeros: the read-back the firmware checks does not match.
        bool calibrationMismatch = false;
    };
    enum class Mode { PowerDown, Standby, Receive, Transmit };

    // One select frame as the chip saw it: the bytes the MCU wrote (the command first) and those it answered.
    struct Frame {
        Ticks at = 0;
        std::vector<std::uint8_t> written;
        std::vector<std::uint8_t> answered;
    };

    using TransmitSink = std::function<void(const AirPacket&, Ticks when)>;

    PacketTransceiver(Pin clock, Pin data, Pin select, Options options);
    PacketTransceiver(Pin clock, Pin data, Pin select) : PacketTransceiver(clock, data, select, Options{}) {}
    ~PacketTransceiver();
    PacketTransceiver(const PacketTransceiver&) = delete;
    PacketTransceiver& operator=(const PacketTransceiver&) = delete;

    // Live on its pins, as after power-on; detach() lets go of them.
    void attach();
    void detach();
    // Where every packet it puts on the air goes (none by default).
    void onTransmit(TransmitSink sink) { onTransmit_ = std::move(sink); }

    // The board chooses them before the first boot.
    void setOptions(Options options) { options_ = options; }

    // A packet arrives from the air; true when it was taken into the receive FIFO.
    bool receive(const AirPacket& packet);

    // Test side.
    Mode mode() const;
    bool chipEnable() const { return chipEnable_; }
    std::uint8_t reg(std::uint8_t number) const;
    std::vector<std::uint8_t> regBytes(std::uint8_t number) const;
    std::size_t rxFifoLevel() const { return rxFifo_.size(); }
    std::size_t txFifoLevel() const { return txFifo_.size(); }
    void recordFrames(bool on) { recording_ = on; }
    const std::vector<Frame>& frames() const { return frames_; }
    void clearFrames() { frames_.clear(); }

    static const char* toString(Mode m);

  private:
    struct Register {
        std::uint8_t width = 1;
        std::array<std::uint8_t, 6> bytes{};
    };
    struct RxEntry {
        std::uint8_t pipe = 0;
        std::vector<std::uint8_t> payload;
    };

    // ThreeWireTarget
    void select(bool selected) override;
    void written(std::uint8_t byte) override;
    std::optional<std::uint8_t> answer() override;
    void answered(std::uint8_t byte) override;

    void powerOnReset();
    void execute();
    void writeRegister(std::uint8_t number, const std::vector<std::uint8_t>& data);
    std::uint8_t statusValue() const;
    std::uint8_t fifoStatusValue() const;
    std::vector<std::uint8_t> readRegister(std::uint8_t number) const;
    std::vector<std::uint8_t> txAddress() const;
    std::optional<std::uint8_t> pipeFor(const std::vector<std::uint8_t>& address) const;
    std::size_t addressWidth() const;
    Ticks airTime(std::size_t payloadBytes) const;
    void modeMaybeChanged();
    void startTransmission();
    void transmissionDone();

    ThreeWireSpi bus_;
    Options options_;
    TransmitSink onTransmit_;
    bool attached_ = false;
    std::array<Register, 32> regs_{};
    std::uint8_t flags_ = 0;  // RX_DR, TX_DS, MAX_RT
    bool chipEnable_ = false;
    bool activated_ = false;
    bool resetArmed_ = false;
    std::deque<std::vector<std::uint8_t>> txFifo_;
    std::deque<RxEntry> rxFifo_;
    Mode loggedMode_ = Mode::PowerDown;
    std::uint8_t loggedChannel_ = 0;

    // The frame in progress.
    bool selected_ = false;
    Ticks frameStart_ = 0;
    bool reading_ = false;
    std::vector<std::uint8_t> written_;
    std::vector<std::uint8_t> answered_;
    std::vector<std::uint8_t> answerQueue_;
    std::size_t answerPos_ = 0;

    // The transmission in progress.
    Event txEvent_;
    bool transmitting_ = false;
    unsigned attempts_ = 0;
    std::vector<std::uint8_t> inFlight_;

    bool recording_ = false;
    std::vector<Frame> frames_;
};

// Hex digits of `bytes`, lower case, no blanks.
std::string toHex(const std::vector<std::uint8_t>& bytes);

}  // namespace vdev
