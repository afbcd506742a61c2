// The parameter record in NOR flash page 8160: the load rules, the dumps on the serial line, the saved image
// and the order of its writes, and what a supply cut between the erase and the program of a save leaves for
// the next start.
#include <gtest/gtest.h>

#include <cstring>

#include "param_record_image.h"
#include "DFF_25x00.h"
#include "UserGlobals.h"
#include "UserSys.h"
#include "storage_boot.h"
#include "vmcu/event.h"

namespace {

using namespace storage_test;
using Bytes = std::vector<std::uint8_t>;
using vdev::NorFlash;

constexpr std::uint32_t kRecordPage = 8160;

enum Tag { kSaveScreen = 1, kPreScreen, kPowerOffMode, kDiy1, kDiy2, kByDay, kSeconds, kResult };

using Loaded = record_image::Settings;

constexpr Loaded kDefaults{8, 2, 0, 0, 0, 0, 0};

void noteLoaded() {
    note(kSaveScreen, SaveScreenStatus);
    note(kPreScreen, PreScreenStatus);
    note(kPowerOffMode, PowerOffMode);
    note(kDiy1, FlashModeDIY1);
    note(kDiy2, FlashModeDIY2);
    note(kByDay, ByDay);
    note(kSeconds, TotalSystemSecondCnt);
}

Loaded loadedFrom(const BootResult& r) {
    return Loaded{
        int(r.notes.last(kSaveScreen)), int(r.notes.last(kPreScreen)), int(r.notes.last(kPowerOffMode)),
        int(r.notes.last(kDiy1)),       int(r.notes.last(kDiy2)),      int(r.notes.last(kByDay)),
        r.notes.last(kSeconds)};
}

// A start: the record is loaded before the scheduler runs, as the start-up does.
BootResult loadAtStart(vboard::t60::Board& board) {
    return runBoot(board, atStart([] {
                       Sys.ReadParameterFromNorFlash();
                       noteLoaded();
                   }));
}

using record_image::putWord;

// The record of the worked example: screen 7, previous 3, automatic power-off, DIY 9 and 12, day, 1000 s.
Bytes exampleRecord() {
    return record_image::markedRecord(
        {7, 7, 3, 3, 0x5A, 0x5A, 0x5A, 0x5A, 9, 9, 9, 9, 12, 12, 12, 12, 1, 1, 1, 1}, 1000, 0xFF);
}

struct LoadCase {
    const char* name;
    std::vector<std::pair<std::size_t, std::uint8_t>> bytes;  // written over an erased page
    std::vector<std::pair<std::size_t, std::uint32_t>> words;
    Loaded expected;
    bool sealed = true;  // a running time of 0 and both validity marks added, unless the words set them
};

class ParameterLoadRules : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ParameterLoadRules, Apply) {
    const LoadCase& c = GetParam();
    vboard::t60::Board board;
    Bytes page(256, 0xFF);
    for (auto [at, v] : c.bytes) page[at] = v;
    if (c.sealed) {
        putWord(page, 32, 0);
        putWord(page, 36, 0);
        record_image::putMarks(page);
    }
    for (auto [at, v] : c.words) putWord(page, at, v);
    std::memcpy(board.nor->data() + kRecordPage * 256, page.data(), 256);
    BootResult r = loadAtStart(board);
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(loadedFrom(r), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Record, ParameterLoadRules,
    ::testing::Values(
        LoadCase{"ErasedPageGivesTheDefaults", {}, {}, kDefaults, false},
        // A page without either mark is no record (a save cut short): nothing of it is taken.
        LoadCase{"ValuesWithoutAMarkAreNotTaken",
                 {{0, 5}, {1, 5}, {2, 3}, {3, 3}, {8, 9}, {9, 9}, {16, 1}, {17, 1}},
                 {{32, 99}, {36, 99}},
                 kDefaults,
                 false},
        LoadCase{"AgreeingScreenCopies", {{0, 5}, {1, 5}}, {}, {5, 2, 0, 0, 0, 0, 0}},
        LoadCase{"DisagreeingScreenCopies", {{0, 5}, {1, 6}}, {}, kDefaults},
        LoadCase{"ScreenCopiesBothErased", {{0, 0xFF}, {1, 0xFF}}, {}, kDefaults},
        LoadCase{"ScreenZeroIsAValue", {{0, 0}, {1, 0}}, {}, {0, 2, 0, 0, 0, 0, 0}},
        LoadCase{"PreviousScreen", {{2, 3}, {3, 3}}, {}, {8, 3, 0, 0, 0, 0, 0}},
        LoadCase{"PreviousScreenDisagreeing", {{2, 3}, {3, 4}}, {}, kDefaults},
        LoadCase{"OnlyTheFirstTwoCopiesCount",
                 {{4, 0x5A}, {5, 0x5A}, {6, 1}, {7, 2}},
                 {},
                 {8, 2, 0x5A, 0, 0, 0, 0}},
        LoadCase{"PowerOffModeDisagreeing", {{4, 0x5A}, {5, 0x00}, {6, 0x5A}, {7, 0x5A}}, {}, kDefaults},
        LoadCase{"DiyModes", {{8, 9}, {9, 9}, {12, 12}, {13, 12}}, {}, {8, 2, 0, 9, 12, 0, 0}},
        LoadCase{"DiyModesDisagreeing", {{8, 9}, {9, 10}, {12, 12}, {13, 0xFF}}, {}, kDefaults},
        LoadCase{"Day", {{16, 1}, {17, 1}}, {}, {8, 2, 0, 0, 0, 1, 0}},
        LoadCase{"DayDisagreeing", {{16, 1}, {17, 0}}, {}, kDefaults},
        LoadCase{"SecondsWithBothMarks",
                 {},
                 {{32, 1234}, {40, 0xAAAA5555}, {44, 0x5A5A7FFE}},
                 {8, 2, 0, 0, 0, 0, 1234}},
        LoadCase{
            "SecondsWithTheFirstMarkOnly", {}, {{32, 77}, {40, 0xAAAA5555}, {44, 0}}, {8, 2, 0, 0, 0, 0, 77}},
        LoadCase{"SecondsWithTheSecondMarkOnly",
                 {},
                 {{32, 99}, {40, 0x12345678}, {44, 0x5A5A7FFE}},
                 {8, 2, 0, 0, 0, 0, 99}},
        LoadCase{"SecondsWithoutAMark", {}, {{32, 99}, {36, 99}, {40, 0}, {44, 0}}, kDefaults},
        LoadCase{"TheWorkedExample",
                 {{0, 7},
                  {1, 7},
                  {2, 3},
                  {3, 3},
                  {4, 0x5A},
                  {5, 0x5A},
                  {8, 9},
                  {9, 9},
                  {12, 12},
                  {13, 12},
                  {16, 1},
                  {17, 1}},
                 {{32, 1000}, {40, 0xAAAA5555}, {44, 0x5A5A7FFE}},
                 {7, 3, 0x5A, 9, 12, 1, 1000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParameterLoad, DumpsTheRecordAndPageOneAsRawBytes) {
    vboard::t60::Board board;
    const Bytes record = exampleRecord();
    std::memcpy(board.nor->data() + kRecordPage * 256, record.data(), 256);
    for (unsigned i = 0; i < 256; ++i) board.nor->data()[256 + i] = static_cast<std::uint8_t>(i);
    BootResult r = loadAtStart(board);
    ASSERT_TRUE(r.completed);
    std::string expected = "\nLoad paremeter Test Data:" + std::string(record.begin(), record.end()) + "\r\n";
    expected += "\nFlash page 1 Test Data:";
    for (unsigned i = 0; i < 256; ++i) expected += static_cast<char>(i);
    expected += "\r\n";
    EXPECT_EQ(r.queued, expected);
    ASSERT_EQ(r.norFrames.size(), 2u);
    EXPECT_EQ(Bytes(r.norFrames[0].mosi.begin(), r.norFrames[0].mosi.begin() + 4),
              (Bytes{0x03, 0x1F, 0xE0, 0x00}));
    EXPECT_EQ(Bytes(r.norFrames[1].mosi.begin(), r.norFrames[1].mosi.begin() + 4),
              (Bytes{0x03, 0x00, 0x01, 0x00}));
}

void setExampleState() {
    ScreenStatus = 7;
    PreScreenStatus = 3;
    PowerOffMode = 0x5A;
    FlashModeDIY1 = 9;
    FlashModeDIY2 = 12;
    ByDay = 1;
    TotalSystemSecondCnt = 1000;
}

TEST(ParameterSave, WritesTheImageByteForByteAndLoadsBack) {
    vboard::t60::Board board;
    std::memset(board.nor->data() + kRecordPage * 256, 0x00, 4096);  // an old record and more in the sector
    BootResult r = runBoot(board, inTask([] {
                               setExampleState();
                               Sys.WriteParameterToNorFlash();
                           }));
    ASSERT_TRUE(r.completed);
    const std::uint8_t* page = board.nor->data() + kRecordPage * 256;
    EXPECT_EQ(Bytes(page, page + 256), exampleRecord());

    BootResult next = loadAtStart(board);
    ASSERT_TRUE(next.completed);
    EXPECT_EQ(loadedFrom(next), (Loaded{7, 3, 0x5A, 9, 12, 1, 1000}));
}

// The values go in first, the validity marks in a second program of the same page: a page whose first
// program was cut short carries no mark and counts as no record.
TEST(ParameterSave, OntoAnErasedSectorProgramsTheValuesThenTheMarksAndReportsSuccess) {
    vboard::t60::Board board;
    BootResult r = runBoot(board, inTask([] {
                               setExampleState();
                               Sys.WriteParameterToNorFlash();
                           }));
    ASSERT_TRUE(r.completed);
    std::vector<Bytes> programs;
    std::size_t erases = 0;
    for (const auto& f : r.norFrames) {
        if (f.mosi[0] == 0x02) programs.emplace_back(f.mosi.begin() + 4, f.mosi.end());
        erases += f.mosi[0] == 0x20;
    }
    EXPECT_EQ(erases, 1u);
    ASSERT_EQ(programs.size(), 2u);
    Bytes unsealed = exampleRecord();
    std::fill(unsealed.begin() + 40, unsealed.begin() + 48, 0xFF);
    EXPECT_EQ(programs[0], unsealed);
    EXPECT_EQ(programs[1], exampleRecord());
    EXPECT_EQ(r.queued.substr(r.queued.size() - 2), "\r\n");
    EXPECT_EQ(r.queued.find("flash"), std::string::npos);  // no repair, no failure
}

// A stored record loses its marks before its sector is erased, so that an erase cut short never leaves a
// half-erased page that still counts; the rest of the page is programmed as it stands.
TEST(ParameterSave, TheStoredRecordLosesItsMarksBeforeTheErase) {
    vboard::t60::Board board;
    std::memcpy(board.nor->data() + kRecordPage * 256, exampleRecord().data(), 256);
    BootResult r = runBoot(board, inTask([] {
                               setExampleState();
                               Sys.WriteParameterToNorFlash();
                           }));
    ASSERT_TRUE(r.completed);
    std::vector<std::uint8_t> order;
    Bytes first;
    for (const auto& f : r.norFrames) {
        if (f.mosi[0] != 0x02 && f.mosi[0] != 0x20) continue;
        order.push_back(f.mosi[0]);
        if (first.empty() && f.mosi[0] == 0x02) first.assign(f.mosi.begin() + 4, f.mosi.end());
    }
    EXPECT_EQ(order, (std::vector<std::uint8_t>{0x02, 0x20, 0x02, 0x02}));
    Bytes unmarked = exampleRecord();
    std::fill(unmarked.begin() + 40, unmarked.begin() + 48, 0x00);
    EXPECT_EQ(first, unmarked);
}

// The supply goes between the erase and the program of a save: the next start finds an erased page and
// loads the defaults.
TEST(ParameterSave, SupplyCutBetweenEraseAndProgramLeavesTheDefaultsForTheNextStart) {
    // Where the erase ends and the program begins, from an undisturbed save.
    vmcu::Ticks erased = 0, programmed = 0;
    {
        vboard::t60::Board probe;
        std::memcpy(probe.nor->data() + kRecordPage * 256, exampleRecord().data(), 256);
        BootResult r = runBoot(probe, inTask([] {
                                   setExampleState();
                                   Sys.WriteParameterToNorFlash();
                               }));
        ASSERT_TRUE(r.completed);
        bool erasing = false;
        for (const auto& f : r.norFrames) {
            erasing = erasing || f.mosi[0] == 0x20;
            if (erasing && f.mosi[0] == 0x03 && !erased) erased = f.at;  // the erase is being verified
            if (erased && f.mosi[0] == 0x02 && !programmed) programmed = f.at;
        }
        ASSERT_LT(erased, programmed);
    }

    vboard::t60::Board board;
    std::memcpy(board.nor->data() + kRecordPage * 256, exampleRecord().data(), 256);
    const vmcu::Ticks cut = (erased + programmed) / 2;
    Boot save;
    save.inTask = true;
    save.body = [] {
        setExampleState();
        Sys.WriteParameterToNorFlash();
    };
    save.board = [cut](vboard::t60::Board& c) {
        static vmcu::Event supplyOff([&c] {
            c.nor->supply(false);
            c.fram->supply(false);
            vmcu::mcu().stop(vmcu::StopReason::PowerOff);
        });
        supplyOff.scheduleAt(cut);
    };
    BootResult r = runBoot(board, save);
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.stop, vmcu::StopReason::PowerOff);

    board.nor->supply(true);  // the battery is put back
    board.fram->supply(true);
    BootResult next = loadAtStart(board);
    ASSERT_TRUE(next.completed);
    EXPECT_EQ(loadedFrom(next), kDefaults);
    EXPECT_EQ(next.queued.substr(0, 26 + 256), "\nLoad paremeter Test Data:" + std::string(256, '\xFF'));
}

// A cut while the last program runs leaves some mix of the record and the erased page; whatever the mix,
// the next start takes the whole record or the defaults.
TEST(ParameterSave, SupplyCutDuringTheProgramLoadsSavedValuesOrDefaults) {
    vmcu::Ticks programmed = 0;
    {
        vboard::t60::Board probe;
        BootResult r = runBoot(probe, inTask([] {
                                   setExampleState();
                                   Sys.WriteParameterToNorFlash();
                               }));
        ASSERT_TRUE(r.completed);
        for (const auto& f : r.norFrames)
            if (f.mosi[0] == 0x02) programmed = f.at;
    }
    vboard::t60::Board board;
    Boot save;
    save.inTask = true;
    save.body = [] {
        setExampleState();
        Sys.WriteParameterToNorFlash();
    };
    // The program frame takes about 0.4 ms on the bus; the chip then programs for 0.7 ms.
    const vmcu::Ticks cut = programmed + 700 * vmcu::kTicksPerUs;
    save.board = [cut](vboard::t60::Board& c) {
        static vmcu::Event supplyOff([&c] {
            c.nor->supply(false);
            vmcu::mcu().stop(vmcu::StopReason::PowerOff);
        });
        supplyOff.scheduleAt(cut);
    };
    BootResult r = runBoot(board, save);
    ASSERT_TRUE(r.completed);
    board.nor->supply(true);
    const std::uint8_t* page = board.nor->data() + kRecordPage * 256;
    const Bytes image = exampleRecord();
    std::size_t fresh = 0;
    for (unsigned i = 0; i < 256; ++i) {
        ASSERT_TRUE(page[i] == 0xFF || page[i] == image[i]) << i;
        fresh += page[i] != 0xFF;
    }
    EXPECT_GT(fresh, 0u);
    BootResult next = loadAtStart(board);
    ASSERT_TRUE(next.completed);
    const Loaded l = loadedFrom(next);
    EXPECT_TRUE(l == (Loaded{7, 3, 0x5A, 9, 12, 1, 1000}) || l == kDefaults) << l;
}

}  // namespace
