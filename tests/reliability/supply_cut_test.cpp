// Supply cuts at every flash operation: the battery drops out before, halfway through and just after each
// erase and page program of a parameter-record save and of a firmware upload, and the unit is switched on
// again. From outside: the unit starts, it takes the old record, the new one or the defaults (never part of
// a torn one), nothing outside the region being written changes in the NOR flash or the FRAM, and an upload
// started again completes and reads back as sent.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <sstream>

#include "../storage/param_record_image.h"
#include "UserGlobals.h"
#include "UserSys.h"
#include "byte_pattern.h"
#include "frames.h"
#include "remote_run.h"

// Every load of the parameter record in any boot, as the firmware took it, kept where the test process
// sees it (each boot runs in a child process).
namespace {

using record_image::Settings;

struct Loads {
    unsigned count;
    Settings last;
};

Loads& loads() {
    static Loads* shared = [] {
        void* p = mmap(nullptr, sizeof(Loads), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        return new (p) Loads{};
    }();
    return *shared;
}

}  // namespace

extern "C" void __real__ZN9SystemCls25ReadParameterFromNorFlashEv(SystemCls* self);
extern "C" void __wrap__ZN9SystemCls25ReadParameterFromNorFlashEv(SystemCls* self) {
    __real__ZN9SystemCls25ReadParameterFromNorFlashEv(self);
    Loads& l = loads();
    ++l.count;
    l.last = Settings{SaveScreenStatus,
                      PreScreenStatus,
                      PowerOffMode,
                      FlashModeDIY1,
                      FlashModeDIY2,
                      ByDay,
                      static_cast<std::int64_t>(TotalSystemSecondCnt)};
}

namespace reliability {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test_support::pattern;
using vboard::t60::CutPhase;
using vdev::NorFlash;

constexpr std::uint32_t kSector = NorFlash::kSectorSize;
constexpr std::uint32_t kRecordSector = 510;
constexpr std::uint32_t kRecordAddress = kRecordSector * kSector;
constexpr CutPhase kPhases[] = {CutPhase::Before, CutPhase::During, CutPhase::After};
const Settings kDefaults{8, 2, 0, 0, 0, 0, 0};

// A record as every earlier firmware wrote it, in one program: automatically switched off in mode 5 (the
// previous mode 3), DIY modes 9 and 12, night, 1000 s; its reserved bytes hold zeros.
Bytes oldRecord() {
    return record_image::markedRecord(
        {5, 5, 3, 3, 0x5A, 0x5A, 0x5A, 0x5A, 9, 9, 9, 9, 12, 12, 12, 12, 0, 0, 0, 0}, 1000, 0x00);
}

// The memories before each run: every sector holds data (a stray erase or program shows), the record
// sector holds the old record and nothing else.
struct Memories {
    Bytes nor = pattern(NorFlash::kSize, 1);
    Bytes fram = pattern(vdev::Fram::kSize, 2);
    Memories() {
        std::fill(nor.begin() + kRecordAddress, nor.begin() + kRecordAddress + kSector, 0xFF);
        const Bytes r = oldRecord();
        std::copy(r.begin(), r.end(), nor.begin() + kRecordAddress);
    }
    void loadInto(vboard::t60::Board& board) const {
        std::memcpy(board.nor->data(), nor.data(), nor.size());
        std::memcpy(board.fram->data(), fram.data(), fram.size());
    }
};

// The first byte, outside [from, to), where the NOR flash differs from `before`; -1 if none.
long strayChange(const vboard::t60::Board& board, const Bytes& before, std::uint32_t from, std::uint32_t to) {
    const std::uint8_t* now = board.nor->data();
    for (std::uint32_t i = 0; i < NorFlash::kSize; ++i)
        if ((i < from || i >= to) && now[i] != before[i]) return static_cast<long>(i);
    return -1;
}

bool framUnchanged(const vboard::t60::Board& board, const Bytes& before) {
    return std::memcmp(board.fram->data(), before.data(), before.size()) == 0;
}

// A start with the power key; the unit has sent its start-up reports by the end.
const char* const kSwitchOn = "0 press POWER\n1 release POWER\n";
constexpr double kStarted = 3.0;

bool startedUp(const RemoteResult& r) {
    return r.exitCode == 0 && r.serial.find("\nLoad paremeter Test Data:") != std::string::npos &&
           r.serial.find("Sys starting") != std::string::npos &&
           r.serial.find("Model: T60") != std::string::npos;
}

// Failed checks of the running test so far.
int failedChecks() {
    const ::testing::TestResult* r = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int failed = 0;
    for (int i = 0; i < r->total_part_count(); ++i) failed += r->GetTestPartResult(i).failed();
    return failed;
}

// Tallies the cuts and prints the figure the test command shows.
struct Tally {
    std::string name;
    unsigned tried = 0, passed = 0;
    ~Tally() { std::printf("%s: %u supply cuts tried, %u passed\n", name.c_str(), tried, passed); }
};

std::string phaseTestName(const ::testing::TestParamInfo<CutPhase>& info) {
    return vboard::t60::cutPhaseName(info.param);
}

// ---- The parameter record, saved by the power-key power-off ----

// Switched on, one mode on, by day, then switched off with the power key: the save at about 16.4 s.
const std::string kSaveScenario = std::string(kSwitchOn) +
                                  "4 tap NEXT\n"
                                  "5 tap DAY\n"
                                  "12 press POWER\n"
                                  "15 release POWER\n";
constexpr double kSaveUntil = 20;

struct SaveOutcome {
    RemoteResult save, next;
    Settings before, after;
};

SaveOutcome saveAndStartAgain(const Memories& m, std::uint32_t cutAt, CutPhase phase) {
    vboard::t60::Board board;
    m.loadInto(board);
    board.cutSupplyAt(cutAt, phase);
    SaveOutcome o;
    loads() = Loads{};
    o.save = runRemote(board, kSaveScenario, kSaveUntil);
    o.before = loads().last;
    board.cutSupplyAt(0, phase);
    loads() = Loads{};
    o.next = runRemote(board, kSwitchOn, kStarted);
    o.after = loads().last;
    EXPECT_EQ(loads().count, 1u);
    EXPECT_EQ(strayChange(board, m.nor, kRecordAddress, kRecordAddress + kSector), -1);
    EXPECT_TRUE(framUnchanged(board, m.fram));
    return o;
}

class RecordSupplyCut : public ::testing::TestWithParam<CutPhase> {};

TEST_P(RecordSupplyCut, EveryCutLeavesTheOldRecordTheNewOneOrTheDefaults) {
    const CutPhase phase = GetParam();
    const Memories m;
    // Undisturbed: the operations of the save, and the settings it leaves.
    vboard::t60::Board reference;
    m.loadInto(reference);
    loads() = Loads{};
    RemoteResult r = runRemote(reference, kSaveScenario, kSaveUntil);
    ASSERT_TRUE(r.error.empty()) << r.error;
    const Settings old = loads().last;
    EXPECT_EQ(old, (Settings{5, 3, 0x5A, 9, 12, 0, 1000}));
    const std::uint32_t operations = reference.nor->operations();
    ASSERT_GE(operations, 2u);  // at least the erase and the program
    loads() = Loads{};
    runRemote(reference, kSwitchOn, kStarted);
    const Settings saved = loads().last;
    EXPECT_EQ(saved.powerOffMode, 0);  // switched off with the power key
    EXPECT_EQ(saved.byDay, 1);
    EXPECT_GT(saved.seconds, 1000);

    Tally tally{std::string("record_supply_cut_") + vboard::t60::cutPhaseName(phase)};
    for (std::uint32_t op = 1; op <= operations; ++op) {
        {
            SCOPED_TRACE(std::string("cut ") + vboard::t60::cutPhaseName(phase) + " operation " +
                         std::to_string(op));
            const int failed = failedChecks();
            ++tally.tried;
            SaveOutcome o = saveAndStartAgain(m, op, phase);
            const std::string cutLine = std::string("supply cut ") + vboard::t60::cutPhaseName(phase) +
                                        " NOR flash operation " + std::to_string(op);
            EXPECT_EQ(o.save.logged(cutLine), 1u);
            EXPECT_EQ(o.before, old);
            EXPECT_TRUE(startedUp(o.next));
            EXPECT_TRUE(o.after == old || o.after == saved || o.after == kDefaults)
                << o.after << " is neither the old record " << old << ", the new one " << saved
                << " nor the defaults";
            if (failedChecks() == failed) ++tally.passed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Phases, RecordSupplyCut, ::testing::ValuesIn(kPhases), phaseTestName);

// ---- A firmware upload into area 1 ----

namespace upload = t60svc::upload;
constexpr double kFirstRequest = 2.7;  // the unit has finished its start-up reports
constexpr double kGap = 0.2;
constexpr double kRestart = 2.0;  // from the last packet until the restarted unit takes requests
constexpr std::uint32_t kProgramsPerPacket = upload::kPacketSize / NorFlash::kPageSize;

// An upload of `packets` packets, cut before, during or after each of its flash operations in turn.
struct UploadCut {
    const char* name;  // the figure's name in front of "_supply_cut_<phase>"
    std::uint16_t packets;
    CutPhase phase;
};

std::vector<UploadCut> uploadCuts(const char* name, std::uint16_t packets) {
    std::vector<UploadCut> cuts;
    for (CutPhase phase : kPhases) cuts.push_back({name, packets, phase});
    return cuts;
}

void PrintTo(const UploadCut& c, std::ostream* os) {
    *os << c.packets << " packets, cut " << vboard::t60::cutPhaseName(c.phase);
}

std::string uploadCutName(const ::testing::TestParamInfo<UploadCut>& info) {
    return vboard::t60::cutPhaseName(info.param.phase);
}

// Sectors of area 1 that the first `packets` packets reach into.
std::uint32_t sectorsFor(std::uint32_t packets) {
    return (packets * upload::kPacketSize + kSector - 1) / kSector;
}

// The flash operations of an upload up to and including packet `n`: the packet that starts a sector erases
// it, and every packet programs its pages.
std::uint32_t operationsThrough(std::uint16_t n) {
    return sectorsFor(n) + kProgramsPerPacket * n;
}

Bytes packet(const Bytes& area, std::uint16_t n) {
    const auto from = area.begin() + static_cast<std::ptrdiff_t>((n - 1) * upload::kPacketSize);
    return Bytes(from, from + upload::kPacketSize);
}

struct Exchange {
    upload::Header header;
    upload::Expect expect;
};

// Requests into the serial port, one every kGap from `at` on, as scenario lines, and the exchanges they make.
struct Requests {
    double at;
    std::string lines;
    std::vector<Exchange> sent;

    void send(const Bytes& frame, upload::Expect expect) {
        lines += serialLine(at, frame);
        at += kGap;
        sent.push_back({{frame[8], frame[9], static_cast<std::uint16_t>(frame[10] | frame[11] << 8),
                         static_cast<std::uint16_t>(frame[12] | frame[13] << 8),
                         static_cast<std::uint16_t>(frame[14] | frame[15] << 8)},
                        expect});
    }
    // The two handshakes and every packet of `img`; the unit restarts after the last.
    void uploadImage(const Bytes& img) {
        const auto packets = static_cast<std::uint16_t>(img.size() / upload::kPacketSize);
        send(upload::request(upload::kHandshake1, upload::kArea1, 0, 0, {}), upload::Expect::Handshake);
        send(upload::request(upload::kHandshake2, upload::kArea1, 0, 0, {}), upload::Expect::Handshake);
        for (std::uint16_t n = 1; n <= packets; ++n)
            send(upload::request(upload::kStore, upload::kArea1, n, packets, packet(img, n)),
                 upload::Expect::Status);
    }
    // The read-back of the first `packets` packets of area 1.
    void readBack(std::uint16_t packets) {
        for (std::uint16_t n = 1; n <= packets; ++n)
            send(upload::request(upload::kReadBack, upload::kArea1, n, packets, {}),
                 upload::Expect::ReadBack);
    }
};

class UploadSupplyCut : public ::testing::TestWithParam<UploadCut> {};

TEST_P(UploadSupplyCut, AfterEveryCutTheUploadStartedAgainCompletesAndReadsBack) {
    const UploadCut c = GetParam();
    const Memories m;
    const Bytes img = pattern(c.packets * upload::kPacketSize, 7);
    Requests first{kFirstRequest, kSwitchOn, {}};
    first.uploadImage(img);
    const double firstEnd = first.at + 0.5;
    // The image's sectors take it, erased behind it; nothing else may change.
    const std::uint32_t written = sectorsFor(c.packets) * kSector;
    Bytes expectedArea(img);
    expectedArea.resize(written, 0xFF);

    vboard::t60::Board reference;
    m.loadInto(reference);
    RemoteResult r = runRemote(reference, first.lines, firstEnd);
    ASSERT_TRUE(r.error.empty()) << r.error;
    const std::uint32_t operations = reference.nor->operations();
    EXPECT_EQ(operations, operationsThrough(c.packets));
    EXPECT_EQ(Bytes(reference.nor->data(), reference.nor->data() + written), expectedArea);

    // On the charger, so that the unit comes back after its restart. The service computer reads back what
    // the cut left in area 1, uploads the image again and reads it back.
    Requests again{kFirstRequest, std::string("0 charger on\n") + kSwitchOn, {}};
    again.readBack(c.packets);
    const std::size_t readBacksOfTheCut = again.sent.size();
    again.uploadImage(img);
    again.at += kRestart;
    again.readBack(c.packets);
    const double againEnd = again.at + 0.1;

    Tally tally{std::string(c.name) + "_supply_cut_" + vboard::t60::cutPhaseName(c.phase)};
    for (std::uint32_t op = 1; op <= operations; ++op) {
        {
            SCOPED_TRACE(std::string("cut ") + vboard::t60::cutPhaseName(c.phase) + " operation " +
                         std::to_string(op));
            const int failed = failedChecks();
            ++tally.tried;
            vboard::t60::Board board;
            m.loadInto(board);
            board.cutSupplyAt(op, c.phase);
            RemoteResult cut = runRemote(board, first.lines, firstEnd);
            EXPECT_EQ(cut.logged(std::string("supply cut ") + vboard::t60::cutPhaseName(c.phase) +
                                 " NOR flash operation " + std::to_string(op)),
                      1u);
            EXPECT_EQ(strayChange(board, m.nor, 0, written), -1);
            const Bytes leftByTheCut(board.nor->data(), board.nor->data() + written);
            // Operations that ran to their end before the supply went.
            const std::uint32_t completed = c.phase == CutPhase::After ? op : op - 1;

            board.cutSupplyAt(0, c.phase);
            RemoteResult next = runRemote(board, again.lines, againEnd);
            EXPECT_TRUE(startedUp(next));
            EXPECT_EQ(next.logged("stop: software reset"), 1u);  // the restart after the last packet
            const Bytes stream(next.serial.begin(), next.serial.end());
            std::size_t at = 0;
            for (std::size_t i = 0; i < again.sent.size(); ++i) {
                const Exchange& e = again.sent[i];
                const std::uint16_t n = e.header.bagNumber;
                const upload::Decoded d = upload::decodeReply(stream, at, e.header, e.expect);
                EXPECT_EQ(d.outcome, t60svc::Outcome::Reply)
                    << "request " << e.header.cmd << " packet " << n << ": " << d.problem;
                if (d.outcome != t60svc::Outcome::Reply) break;
                at = d.end;
                if (e.expect == upload::Expect::Status) {
                    EXPECT_EQ(d.data, (Bytes{'O', 'K'}));
                } else if (e.expect == upload::Expect::ReadBack && i < readBacksOfTheCut) {
                    // The area as the cut left it: a packet written to its end is intact, and no packet
                    // cut short or not yet written reads back as the image.
                    EXPECT_EQ(d.data, packet(leftByTheCut, n)) << "packet " << n;
                    EXPECT_EQ(d.data == packet(img, n), operationsThrough(n) <= completed) << "packet " << n;
                } else if (e.expect == upload::Expect::ReadBack) {
                    EXPECT_EQ(d.data, packet(img, n)) << "packet " << n;
                }
            }
            EXPECT_EQ(Bytes(board.nor->data(), board.nor->data() + written), expectedArea);
            EXPECT_EQ(strayChange(board, m.nor, 0, written), -1);
            EXPECT_TRUE(framUnchanged(board, m.fram));
            if (failedChecks() == failed) ++tally.passed;
        }
    }
}

// Two packets stay inside the first sector: an erase and eight page programs. Five reach into the second
// sector, whose erase comes after the sixteen programs of the first.
INSTANTIATE_TEST_SUITE_P(OneSector, UploadSupplyCut, ::testing::ValuesIn(uploadCuts("upload", 2)),
                         uploadCutName);
INSTANTIATE_TEST_SUITE_P(TwoSectors, UploadSupplyCut,
                         ::testing::ValuesIn(uploadCuts("upload_two_sectors", 5)), uploadCutName);

}  // namespace
}  // namespace reliability
