// Firmware-upload frames ("GIAP") on the remote's serial line: the handshakes and their order, packets stored
// in the NOR flash's two areas with their erase pattern, packets and fields the unit refuses, the read-back,
// and the restart after the last packet.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "service_board.h"

namespace service_test {
namespace {

namespace upload = t60svc::upload;
using t60svc::Outcome;

constexpr std::size_t kPacket = upload::kPacketSize;
constexpr std::size_t kArea2 = upload::kArea2Offset;
constexpr std::size_t kSector = 4096;

Bytes handshake(std::uint8_t cmd, std::uint8_t image = upload::kArea2) {
    return upload::request(cmd, image, 0, 0, {});
}

Bytes store(std::uint16_t bag, std::uint16_t bagSum, const Bytes& data, std::uint8_t image = upload::kArea2) {
    return upload::request(upload::kStore, image, bag, bagSum, data);
}

// The unit's answers, in order, decoded with what each request expects.
struct Exchange {
    upload::Header sent;
    upload::Expect expect;
};

// The request's header fields, which the answer echoes; the unit echoes a field a short frame does not
// carry as zero.
upload::Header headerOf(const Bytes& frame) {
    auto at = [&](std::size_t i) { return i < frame.size() ? frame[i] : std::uint8_t{0}; };
    auto le16 = [&](std::size_t i) { return static_cast<std::uint16_t>(at(i) | at(i + 1) << 8); };
    return {at(8), at(9), le16(10), le16(12), le16(14)};
}

// A board with the requests sent `gap` seconds apart from the quiet time on; `outcomes` of the answers in
// turn.
class UploadSession {
  public:
    explicit UploadSession(double gap = 0.3) : gap_(gap) { board.nor = Bytes(kNorSize, 0x00); }
    void send(const Bytes& frame, upload::Expect expect = upload::Expect::Status) {
        board.send(next_, frame);
        next_ += gap_;
        sent_.push_back({headerOf(frame), expect});
    }
    double next() const { return next_; }
    void skip(double seconds) { next_ += seconds; }
    BoardRun run() {
        BoardRun r = board.run(next_ + 0.5);
        std::size_t at = 0;
        for (const auto& e : sent_) {
            auto d = upload::decodeReply(r.replies, at, e.sent, e.expect);
            answers.push_back(d);
            if (d.outcome != Outcome::Incomplete) at = d.end;
        }
        return r;
    }
    ServiceBoard board;
    std::vector<upload::Decoded> answers;

  private:
    double gap_;
    double next_ = kQuietAfterStart;
    std::vector<Exchange> sent_;
};

std::vector<Outcome> outcomes(const std::vector<upload::Decoded>& answers) {
    std::vector<Outcome> o;
    for (const auto& a : answers) o.push_back(a.outcome);
    return o;
}

TEST(UploadHandshake, VersionReplyRepeatsTheRequestHeaderWithItsOwnSum) {
    ServiceBoard board;
    const Bytes request = {0x47, 0x49, 0x41, 0x50, 0x62, 0x00, 0x00, 0x00, 0x31, 0x31, 0, 0, 0, 0, 0, 0};
    board.send(kQuietAfterStart, request);
    const BoardRun r = board.run(kQuietAfterStart + 0.5);
    ASSERT_EQ(r.replies.size(), 44u);
    EXPECT_EQ(slice(r.replies, 0, 4), slice(request, 0, 4));
    EXPECT_EQ(slice(r.replies, 8, 8), slice(request, 8, 8));
    const auto d = upload::decodeReply(r.replies, 0, headerOf(request), upload::Expect::Handshake);
    ASSERT_EQ(d.outcome, Outcome::Reply) << d.problem;
    const std::string version(d.data.begin(), d.data.end());
    EXPECT_EQ(version.rfind("T60,256,512,", 0), 0u) << version;
    const std::string seconds = version.substr(12, version.find('\0') - 12);
    EXPECT_EQ(seconds.find_first_not_of("0123456789"), std::string::npos) << version;
    EXPECT_EQ(version.find_first_not_of('\0', version.find('\0')), std::string::npos) << "padded with zeros";
}

TEST(UploadHandshake, OrderOfTheHandshakes) {
    UploadSession s;
    Bytes badSum = handshake(upload::kHandshake1);
    badSum[4] ^= 0x01;
    s.send(handshake(upload::kHandshake2), upload::Expect::Handshake);  // second before first
    s.send(badSum, upload::Expect::Handshake);                          // first, with a wrong sum
    s.send(store(1, 2, Bytes(kPacket, 0x11)));                          // still not negotiated
    s.send(handshake(upload::kHandshake1), upload::Expect::Handshake);
    s.send(store(1, 2, Bytes(kPacket, 0x11)));  // only one handshake so far
    s.send(handshake(upload::kHandshake2), upload::Expect::Handshake);
    s.send(handshake(upload::kHandshake1), upload::Expect::Handshake);  // further handshakes keep the state
    s.send(store(1, 2, Bytes(kPacket, 0x11)));
    s.send(handshake(upload::kHandshake2), upload::Expect::Handshake);  // a packet is stored: too late
    const BoardRun r = s.run();
    EXPECT_EQ(outcomes(s.answers), (std::vector<Outcome>{Outcome::Error, Outcome::Error, Outcome::Error,
                                                         Outcome::Reply, Outcome::Error, Outcome::Reply,
                                                         Outcome::Reply, Outcome::Reply, Outcome::Error}));
    EXPECT_EQ(slice(r.nor, kArea2, kPacket), Bytes(kPacket, 0x11));
}

// The port is set up afresh 10 ms after the first handshake's answer has started: what arrives from the frame
// end until then is lost. A request starting in that time is lost; the same request sent afterwards is
// served.
TEST(UploadHandshake, FirstHandshakeSetsThePortUpAfresh) {
    const Bytes hs = handshake(upload::kHandshake1);
    const double hsEnd = kQuietAfterStart + hs.size() * 10 / 115200.0;
    ServiceBoard board;
    board.send(kQuietAfterStart, hs);
    // From just after the earliest frame end until well past the latest set-up: 30 ms of bytes, opened by a
    // maintenance request.
    board.send(hsEnd + 0.0305,
               concat({t60svc::maint::encode(t60svc::maint::framRead(0, 1)), Bytes(330, 0x00)}));
    board.send(hsEnd + 0.3, t60svc::maint::encode(t60svc::maint::framRead(0, 1)));
    const BoardRun r = board.run(kQuietAfterStart + 1.0);
    const auto d = upload::decodeReply(r.replies, 0, headerOf(hs), upload::Expect::Handshake);
    ASSERT_EQ(d.outcome, Outcome::Reply);
    EXPECT_EQ(slice(r.replies, d.end, r.replies.size() - d.end),
              (Bytes{0x55, 0x7A, 0x28, 0x00, 0x01, 0x00, 0xFF}));
}

TEST(UploadStore, PacketsOfArea2WithTheirErasePattern) {
    UploadSession s;
    const Bytes p1 = pattern(kPacket, 1), p2 = pattern(kPacket, 2);
    s.send(handshake(upload::kHandshake1), upload::Expect::Handshake);
    s.send(handshake(upload::kHandshake2), upload::Expect::Handshake);
    s.send(store(1, 9, p1));
    s.send(store(2, 9, p2));
    const BoardRun r = s.run();
    EXPECT_EQ(outcomes(s.answers),
              (std::vector<Outcome>{Outcome::Reply, Outcome::Reply, Outcome::Reply, Outcome::Reply}));
    // Packet 1 erased sector 128 (pages 2048..2063) and programmed pages 2048..2051; packet 2 programmed the
    // next four without erasing packet 1 again. The rest of the sector is erased, the sector behind
    // untouched.
    EXPECT_EQ(slice(r.nor, kArea2, kPacket), p1);
    EXPECT_EQ(slice(r.nor, kArea2 + kPacket, kPacket), p2);
    EXPECT_EQ(slice(r.nor, kArea2 + 2 * kPacket, kSector - 2 * kPacket), Bytes(kSector - 2 * kPacket, 0xFF));
    EXPECT_EQ(slice(r.nor, kArea2 + kSector, kSector), Bytes(kSector, 0x00));
    EXPECT_EQ(slice(r.nor, kArea2 - kSector, kSector), Bytes(kSector, 0x00));
}

TEST(UploadStore, Packet2OfArea1ProgramsPages4To7WithoutAnErase) {
    UploadSession s;
    s.board.nor = Bytes(kNorSize, 0xFF);
    s.send(handshake(upload::kHandshake1, upload::kArea1), upload::Expect::Handshake);
    s.send(handshake(upload::kHandshake2, upload::kArea1), upload::Expect::Handshake);
    s.send(store(2, 9, pattern(kPacket, 3), upload::kArea1));
    const BoardRun r = s.run();
    EXPECT_EQ(s.answers.back().outcome, Outcome::Reply);
    EXPECT_EQ(slice(r.nor, 0x400, kPacket), pattern(kPacket, 3));
    EXPECT_EQ(slice(r.nor, 0, 0x400), Bytes(0x400, 0xFF));
}

// A short packet fills its four pages with its data and leaves the rest erased, whatever an earlier frame
// left in the unit's buffer.
TEST(UploadStore, ShortPacketProgramsOnlyItsData) {
    UploadSession s;
    s.send(handshake(upload::kHandshake1), upload::Expect::Handshake);
    s.send(handshake(upload::kHandshake2), upload::Expect::Handshake);
    s.send(store(5, 9, Bytes(kPacket, 0x00)));  // fills the unit's buffer
    s.send(store(1, 9, Bytes(100, 0x5A)));
    const BoardRun r = s.run();
    EXPECT_EQ(s.answers.back().outcome, Outcome::Reply);
    EXPECT_EQ(slice(r.nor, kArea2, 100), Bytes(100, 0x5A));
    EXPECT_EQ(slice(r.nor, kArea2 + 100, kPacket - 100), Bytes(kPacket - 100, 0xFF));
}

// Fields that would take the unit outside a firmware area or its buffers are answered "ER" and change
// nothing.
TEST(UploadStore, RefusedPacketsChangeNothing) {
    UploadSession s;
    const Bytes data(kPacket, 0x22);
    s.send(handshake(upload::kHandshake1), upload::Expect::Handshake);
    s.send(handshake(upload::kHandshake2), upload::Expect::Handshake);
    const std::vector<Bytes> refused = {
        store(513, 600, data, upload::kArea1),    // behind area 1, in area 2
        store(1025, 1100, data, upload::kArea2),  // behind the largest image
        store(1, 2049, data),                     // more packets than an image has
        upload::request(upload::kStore, upload::kArea2, 1, 2,
                        Bytes(kPacket + 1, 0x22)),                         // more than a packet
        store(1, 2, data, 0x33),                                           // no such area
        upload::encode({upload::kStore, upload::kArea2, 1, 2, 2000}, {}),  // data the frame does not hold
        upload::encode({upload::kStore, upload::kArea2, 1, 2, 0xFFFF}, data),
        upload::request(0x35, upload::kArea2, 1, 2, {}),  // not served
        upload::request(0x39, upload::kArea2, 1, 2, {}),
        Bytes{'G', 'I', 'A', 'P', 0x00},  // shorter than a header
    };
    for (const auto& f : refused) s.send(f);
    const BoardRun r = s.run();
    ASSERT_EQ(s.answers.size(), refused.size() + 2);
    for (std::size_t i = 2; i < s.answers.size(); i++)
        EXPECT_EQ(s.answers[i].outcome, Outcome::Error) << "frame " << i - 2;
    EXPECT_TRUE(r.nor == Bytes(kNorSize, 0x00)) << "the NOR flash changed";
}

TEST(UploadStore, LastPacketIsAnsweredThenTheUnitRestarts) {
    UploadSession s;
    const Bytes last = pattern(kPacket, 4);
    s.send(handshake(upload::kHandshake1), upload::Expect::Handshake);
    s.send(handshake(upload::kHandshake2), upload::Expect::Handshake);
    s.send(store(1, 2, pattern(kPacket, 5)));
    const double lastAt = s.next();
    s.send(store(2, 2, last));
    s.skip(1.0);
    s.send(store(3, 9, last));  // after the restart the upload state is gone
    const BoardRun r = s.run();
    EXPECT_EQ(outcomes(s.answers), (std::vector<Outcome>{Outcome::Reply, Outcome::Reply, Outcome::Reply,
                                                         Outcome::Reply, Outcome::Error}));
    EXPECT_EQ(slice(r.nor, kArea2 + kPacket, kPacket), last);
    // The restart: the reset report follows the "OK", and the board saw a software reset about 10 ms after
    // it.
    const std::string report = "\r\nSoft Reset\r\n";
    const auto ok = s.answers[3].end;
    EXPECT_NE(std::search(r.replies.begin() + static_cast<std::ptrdiff_t>(ok), r.replies.end(),
                          report.begin(), report.end()),
              r.replies.end());
    const auto at = r.boardLog.find("software reset");
    ASSERT_NE(at, std::string::npos) << r.boardLog;
    const double resetAt = std::stod(r.boardLog.substr(r.boardLog.rfind('\n', at) + 1));
    const double okEnd = lastAt + (1040 + 18) * 10 / 115200.0;
    EXPECT_GT(resetAt, okEnd + 0.020);
    EXPECT_LT(resetAt, okEnd + 0.060);
}

// A packet right after a maintenance erase of another block waits for the erase, then erases its own sector
// and stores its data there.
TEST(UploadStore, PacketRightAfterAMaintenanceEraseIsStored) {
    const Bytes p1 = pattern(kPacket, 12);
    const Bytes hs1 = handshake(upload::kHandshake1), hs2 = handshake(upload::kHandshake2),
                packet1 = store(1, 9, p1);
    ServiceBoard board;
    board.nor = Bytes(kNorSize, 0x00);
    const double t = kQuietAfterStart;
    board.send(t, hs1);
    board.send(t + 0.3, hs2);
    board.send(t + 0.6, t60svc::maint::encode(t60svc::maint::norEraseBlock(0)));
    board.send(t + 0.635, packet1);
    const BoardRun r = board.run(t + 1.5);
    const auto erased = t60svc::maint::decodeReply(r.replies, 0, t60svc::maint::kCmdNor, 0);
    EXPECT_EQ(erased.outcome, Outcome::Reply);
    const auto stored = upload::decodeReply(r.replies, 0, headerOf(packet1), upload::Expect::Status);
    EXPECT_EQ(stored.outcome, Outcome::Reply) << stored.problem;
    EXPECT_EQ(slice(r.nor, 0, 0x10000), Bytes(0x10000, 0xFF));
    EXPECT_EQ(slice(r.nor, kArea2, kPacket), p1);
    EXPECT_EQ(slice(r.nor, kArea2 + kPacket, kSector - kPacket), Bytes(kSector - kPacket, 0xFF));
}

// Packets are taken in any order and as often as they come: each answer is "OK" when the area holds the
// packet afterwards. A packet that starts a sector erases it again, with the packets after it.
TEST(UploadStore, RepeatedAndOutOfOrderPacketsAreAnsweredAsStored) {
    UploadSession s;
    s.board.nor = Bytes(kNorSize, 0xFF);
    const Bytes p1 = pattern(kPacket, 13), p2 = pattern(kPacket, 14), p3 = pattern(kPacket, 15);
    s.send(handshake(upload::kHandshake1), upload::Expect::Handshake);
    s.send(handshake(upload::kHandshake2), upload::Expect::Handshake);
    s.send(store(2, 9, p2));
    s.send(store(2, 9, p2));
    s.send(store(1, 9, p1));  // erases the sector, packet 2 with it
    s.send(store(3, 9, p3));
    s.send(store(3, 9, p3));
    const BoardRun r = s.run();
    EXPECT_EQ(outcomes(s.answers), std::vector<Outcome>(7, Outcome::Reply));
    EXPECT_EQ(slice(r.nor, kArea2, kPacket), p1);
    EXPECT_EQ(slice(r.nor, kArea2 + kPacket, kPacket), Bytes(kPacket, 0xFF));
    EXPECT_EQ(slice(r.nor, kArea2 + 2 * kPacket, kPacket), p3);
}

// An upload the host left half-way ends after 10 s without an upload frame (maintenance frames do not keep it
// alive) with the restart a complete upload ends with: what was stored stays, a new upload works, and so do
// the keys.
TEST(UploadStore, AnUploadLeftHalfWayEndsWithARestartAfterTenSeconds) {
    UploadSession s;
    const Bytes p1 = pattern(kPacket, 16);
    s.send(handshake(upload::kHandshake1), upload::Expect::Handshake);
    s.send(handshake(upload::kHandshake2), upload::Expect::Handshake);
    const double lastAt = s.next();
    s.send(store(1, 3, p1));
    s.board.send(lastAt + 5, t60svc::maint::encode(t60svc::maint::norStatus()));
    s.skip(13.0);  // the restarted unit is up again
    const double tapAt = s.next();
    s.board.input(tapAt, "tap NEXT");
    s.skip(1.0);
    s.send(handshake(upload::kHandshake1), upload::Expect::Handshake);
    s.send(handshake(upload::kHandshake2), upload::Expect::Handshake);
    s.send(store(2, 3, p1));
    const BoardRun r = s.run();
    EXPECT_EQ(outcomes(s.answers), std::vector<Outcome>(6, Outcome::Reply));
    EXPECT_EQ(slice(r.nor, kArea2, kPacket), p1);
    EXPECT_EQ(slice(r.nor, kArea2 + kPacket, kPacket), p1);
    const auto at = r.boardLog.find("software reset");
    ASSERT_NE(at, std::string::npos) << r.boardLog;
    const double resetAt = std::stod(r.boardLog.substr(r.boardLog.rfind('\n', at) + 1));
    const double lastEnd = lastAt + (kPacket + 16) * 10 / 115200.0;
    EXPECT_GT(resetAt, lastEnd + 10.0);
    EXPECT_LT(resetAt, lastEnd + 10.1);
    // The keys work again: the light bar hears the tap.
    std::istringstream log(r.boardLog);
    bool heard = false;
    for (std::string line; std::getline(log, line);)
        heard = heard || (std::stod(line) > tapAt && line.find("rf frame") != std::string::npos);
    EXPECT_TRUE(heard) << r.boardLog;
}

TEST(UploadReadBack, PacketsOfArea1InAnyState) {
    UploadSession s;
    s.board.nor = pattern(kNorSize, 6);
    s.send(upload::request(upload::kReadBack, upload::kArea2, 1, 1, {}), upload::Expect::ReadBack);
    s.send(upload::request(upload::kReadBack, upload::kArea1, 512, 512, {}), upload::Expect::ReadBack);
    s.send(upload::request(upload::kReadBack, upload::kArea1, 513, 600, {}), upload::Expect::ReadBack);
    s.send(upload::request(upload::kReadBack, upload::kArea1, 1, 2049, {}), upload::Expect::ReadBack);
    const BoardRun r = s.run();
    ASSERT_EQ(outcomes(s.answers),
              (std::vector<Outcome>{Outcome::Reply, Outcome::Reply, Outcome::Error, Outcome::Error}));
    EXPECT_EQ(s.answers[0].header.dataLen, kPacket);
    EXPECT_TRUE(s.answers[0].data == slice(s.board.nor, 0, kPacket)) << "always from area 1";
    EXPECT_TRUE(s.answers[1].data == slice(s.board.nor, 511 * kPacket, kPacket));
}

// A read-back while other output waits in the send queue sends that output first, then its own reply.
TEST(UploadReadBack, QueuedOutputGoesFirst) {
    ServiceBoard board;
    board.nor = pattern(kNorSize, 8);
    const Bytes request = upload::request(upload::kReadBack, upload::kArea1, 1, 1, {});
    // Handled right after the start task has queued a report, before the UART task's next pass.
    board.send(0.197, request);
    const BoardRun r = board.run(kQuietAfterStart);
    const auto d = upload::decodeReply(r.serial, 0, headerOf(request), upload::Expect::ReadBack);
    ASSERT_EQ(d.outcome, Outcome::Reply);
    EXPECT_TRUE(d.data == slice(board.nor, 0, kPacket));
    // Nothing of the start-up output is lost or cut by the reply.
    Bytes rest = r.serial;
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(d.end - kPacket - 16),
               rest.begin() + static_cast<std::ptrdiff_t>(d.end));
    EXPECT_TRUE(rest == r.startUp);
    EXPECT_GT(d.end - kPacket - 16, 0u);
    EXPECT_EQ(r.boardLog.find("reset"), std::string::npos) << r.boardLog;
}

// From the first stored packet on, keys do nothing: no beep, no RF frame.
TEST(UploadStore, KeysRestDuringTheUpload) {
    UploadSession s;
    s.send(handshake(upload::kHandshake1), upload::Expect::Handshake);
    s.send(handshake(upload::kHandshake2), upload::Expect::Handshake);
    s.send(store(1, 9, Bytes(kPacket, 0x33)));
    const double tap = s.next() + 0.5;
    s.board.input(tap, "tap NEXT");
    s.skip(2.0);
    const BoardRun r = s.run();
    // The tap itself is in the board log; nothing follows from it.
    std::istringstream lines(r.boardLog);
    bool tapped = false;
    for (std::string line; std::getline(lines, line);) {
        if (std::stod(line) < tap) continue;
        tapped = tapped || line.find("scenario: key NEXT pressed") != std::string::npos;
        EXPECT_EQ(line.find("tone"), std::string::npos) << r.boardLog;
        EXPECT_EQ(line.find("rf frame"), std::string::npos) << r.boardLog;
    }
    EXPECT_TRUE(tapped) << r.boardLog;
}

}  // namespace
}  // namespace service_test
