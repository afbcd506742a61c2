// The service port when the NOR flash does not do what it is told: it stays busy for a while or for good,
// leaves bits of a program unprogrammed, or reports a smaller size than the firmware areas were laid out
// for. From outside: the answers on the serial line and the flash contents afterwards. The runner runs the
// remote inside the test process, so that the test can reach into the chip model.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "byte_pattern.h"
#include "frames.h"
#include "../reliability/remote_run.h"

namespace t60svc {
void PrintTo(Outcome o, std::ostream* os) {
    const char* const names[] = {"incomplete", "reply", "error", "invalid"};
    *os << names[static_cast<int>(o)];
}
}  // namespace t60svc

namespace reliability {
namespace {

using Bytes = std::vector<std::uint8_t>;
using t60svc::Outcome;
namespace maint = t60svc::maint;
namespace upload = t60svc::upload;
using test_support::pattern;
using vdev::NorFlash;

constexpr double kFirstRequest = 2.7;  // the unit has finished its start-up reports
constexpr double kGap = 0.8;           // longer than the unit waits for a busy chip
constexpr std::size_t kPage = NorFlash::kPageSize;
constexpr std::size_t kPacket = upload::kPacketSize;
constexpr std::size_t kArea2 = upload::kArea2Offset;

// One request and what decodes its answer.
struct Request {
    Bytes frame;
    std::function<Outcome(const Bytes& stream, std::size_t& at)> answer;
    bool outOfRange = false;  // it names memory the unit does not have
};

Request maintenance(const maint::Request& r, bool outOfRange = false) {
    return {maint::encode(r),
            [r](const Bytes& stream, std::size_t& at) {
                const auto d = maint::decodeReply(stream, at, r.command, maint::replyLength(r));
                if (d.outcome != Outcome::Incomplete) at = d.end;
                return d.outcome;
            },
            outOfRange};
}

Request uploadFrame(std::uint8_t cmd, std::uint16_t bag, std::uint16_t bagSum, const Bytes& data,
                    bool outOfRange = false) {
    const upload::Header h{cmd, upload::kArea2, bag, bagSum, static_cast<std::uint16_t>(data.size())};
    const upload::Expect expect = cmd == upload::kStore ? upload::Expect::Status : upload::Expect::Handshake;
    return {upload::encode(h, data),
            [h, expect](const Bytes& stream, std::size_t& at) {
                const auto d = upload::decodeReply(stream, at, h, expect);
                if (d.outcome != Outcome::Incomplete) at = d.end;
                return d.outcome;
            },
            outOfRange};
}

std::vector<Request> withHandshakes(std::vector<Request> packets) {
    std::vector<Request> all = {uploadFrame(upload::kHandshake1, 0, 0, {}),
                                uploadFrame(upload::kHandshake2, 0, 0, {})};
    all.insert(all.end(), packets.begin(), packets.end());
    return all;
}

using Change = std::function<void(vboard::t60::Board&)>;

struct Case {
    const char* name;
    Change before;                                 // the chip before the unit starts
    std::vector<std::pair<double, Change>> later;  // and at virtual seconds after the start-up
    std::vector<Request> requests;                 // one every kGap from kFirstRequest on
    std::vector<Outcome> answers;
    std::function<void(const vboard::t60::Board&, const Bytes& norBefore)> check;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

Bytes norOf(const vboard::t60::Board& board) {
    return Bytes(board.nor->data(), board.nor->data() + NorFlash::kSize);
}

void unchanged(const vboard::t60::Board& board, const Bytes& before) {
    EXPECT_TRUE(norOf(board) == before) << "the NOR flash changed";
}

const Bytes kPageData = pattern(kPage, 3);
const Bytes kPacketData = pattern(kPacket, 4);
constexpr Outcome R = Outcome::Reply, E = Outcome::Error;

std::vector<Case> cases() {
    auto stuck = [](vboard::t60::Board& b) { b.nor->setStuckBusy(true); };
    auto ready = [](vboard::t60::Board& b) { b.nor->setStuckBusy(false); };
    auto none = [](vboard::t60::Board&) {};
    // A 1 MiB chip by its identity: 4096 pages, 16 blocks; area 2 ends after packet 512.
    auto oneMiB = [](vboard::t60::Board& b) { b.nor->setJedecId({0x56, 0x40, 0x14}); };
    return {
        {"ChipThatStaysBusyGetsTheErrorReply",
         none,
         {{2.6, stuck}},
         withHandshakes({maintenance(maint::norEraseBlock(1)),
                         maintenance(maint::norProgramPage(5, kPageData)), maintenance(maint::norReadPage(3)),
                         maintenance(maint::norStatus()), uploadFrame(upload::kStore, 1, 3, kPacketData)}),
         {R, R, E, E, E, R, E},
         unchanged},
        {"ChipBusyForAWhileIsWaitedFor",
         none,
         {{kFirstRequest - 0.05, stuck}, {kFirstRequest + 0.25, ready}},
         {maintenance(maint::norProgramPage(5, kPageData))},
         {R},
         [](const vboard::t60::Board& b, const Bytes&) {
             EXPECT_TRUE(Bytes(b.nor->data() + 5 * kPage, b.nor->data() + 6 * kPage) == kPageData);
         }},
        {"ProgramThatDoesNotTakeGetsTheErrorReply",
         [](vboard::t60::Board& b) { b.nor->injectProgramFault(5, 0x01); },
         {},
         {maintenance(maint::norProgramPage(5, Bytes(kPage, 0x00)))},
         {E},
         [](const vboard::t60::Board& b, const Bytes&) {
             EXPECT_TRUE(Bytes(b.nor->data() + 5 * kPage, b.nor->data() + 6 * kPage) == Bytes(kPage, 0x01));
         }},
        // The host sends a refused packet again; the second time the page takes.
        {"PacketWhosePageDidNotTakeIsStoredWhenSentAgain",
         [](vboard::t60::Board& b) { b.nor->injectProgramFault(kArea2 / kPage + 1, 0x10, 1); },
         {},
         withHandshakes({uploadFrame(upload::kStore, 1, 3, kPacketData),
                         uploadFrame(upload::kStore, 1, 3, kPacketData)}),
         {R, R, E, R},
         [](const vboard::t60::Board& b, const Bytes&) {
             EXPECT_TRUE(Bytes(b.nor->data() + kArea2, b.nor->data() + kArea2 + kPacket) == kPacketData);
         }},
        {"SmallerChipEndsTheRanges",
         oneMiB,
         {},
         withHandshakes({maintenance(maint::norReadPage(4095)), maintenance(maint::norReadPage(4096), true),
                         maintenance(maint::norProgramPage(4096, kPageData), true),
                         maintenance(maint::norEraseBlock(16), true),
                         uploadFrame(upload::kStore, 513, 600, kPacketData, true)}),
         {R, R, R, E, E, E, E},
         unchanged},
    };
}

// Figures over the whole table, printed at the end.
struct Tally {
    unsigned refused = 0, outOfRange = 0;
    std::uint64_t busyWaits = 0, busyReadings = 0;
    ~Tally() {
        std::printf(
            "service_flash_faults: %u of %u out-of-range requests refused, %llu busy waits taken "
            "(%llu status readings of a busy chip)\n",
            refused, outOfRange, static_cast<unsigned long long>(busyWaits),
            static_cast<unsigned long long>(busyReadings));
    }
};
Tally tally;

class FlashFaults : public ::testing::TestWithParam<Case> {};

TEST_P(FlashFaults, AnswersAndFlash) {
    const Case& c = GetParam();
    vboard::t60::Board board;
    c.before(board);
    const Bytes before = norOf(board);
    std::string scenario = "0 charger on\n0 press POWER\n1 release POWER\n";
    double at = kFirstRequest;
    for (const Request& r : c.requests) {
        scenario += serialLine(at, r.frame);
        at += kGap;
    }
    std::vector<vboard::Step> steps;
    for (const auto& [when, change] : c.later)
        steps.push_back({vmcu::seconds(when), 0, [&board, change = change] { change(board); }});
    const RemoteResult result = runRemote(board, scenario, at, steps);
    ASSERT_TRUE(result.error.empty()) << result.error;
    EXPECT_EQ(result.exitCode, 0);
    const Bytes stream(result.serial.begin(), result.serial.end());
    std::size_t from = 0;
    std::vector<Outcome> answers;
    for (const Request& r : c.requests) {
        answers.push_back(r.answer(stream, from));
        if (r.outOfRange) {
            ++tally.outOfRange;
            tally.refused += answers.back() == E;
        }
    }
    EXPECT_EQ(answers, c.answers);
    tally.busyWaits += board.nor->busyWaits();
    tally.busyReadings += board.nor->busyReadings();
    c.check(board, before);
}

INSTANTIATE_TEST_SUITE_P(Table, FlashFaults, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace reliability
