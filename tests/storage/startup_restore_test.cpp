// The start-up's use of the parameter record, with the remote's own firmware modules: InitParameter loads
// the record and restores the screen and the power-key state from how the unit was switched off, and queues
// the flash identification and the two dumps for the serial line.
#include <gtest/gtest.h>

#include <cstring>

#include "UART.h"
#include "UserGlobals.h"
#include "UserSys.h"
#include "main.h"
#include "storage_boot.h"

// A saved screen of 255 cannot come out of the record (both copies 0xFF read as erased), so the restore rule
// for it is exercised by overriding the loaded value after the real load.
namespace {
int g_forcedSaveScreen = -1;
}

extern "C" void __real__ZN9SystemCls25ReadParameterFromNorFlashEv(SystemCls* self);
extern "C" void __wrap__ZN9SystemCls25ReadParameterFromNorFlashEv(SystemCls* self) {
    __real__ZN9SystemCls25ReadParameterFromNorFlashEv(self);
    if (g_forcedSaveScreen >= 0) SaveScreenStatus = static_cast<uint8_t>(g_forcedSaveScreen);
}

// The kernel calls back into the firmware for these; naming them here links the archive members that hold
// them.
extern "C" uint32_t SystemCoreClock;
extern "C" void ConfigureTimeForRunTimeStats(void);
[[gnu::used]] static const void* const kKernelHooks[] = {
    &SystemCoreClock, reinterpret_cast<const void*>(&ConfigureTimeForRunTimeStats)};

std::string storage_test::firmwareSerial() {
    return std::string(reinterpret_cast<const char*>(Uart.SendAlig.Buffer), Uart.SendAlig.Length);
}

namespace {

using namespace storage_test;

enum Tag { kScreen = 1, kPreScreen, kPowerKey };

struct Restore {
    const char* name;
    int savedScreen;  // in both copies of the record; -1: the record page is erased
    int powerOffMode;
    int forcedSaveScreen;  // -1: as loaded
    int screen, preScreen, powerKey;
};

class StartupRestore : public ::testing::TestWithParam<Restore> {};

TEST_P(StartupRestore, FromTheRecord) {
    const Restore& c = GetParam();
    vboard::t60::Board board;
    std::uint8_t* rec = board.nor->data() + SAVE_FLASH_PAGE * 256;
    if (c.savedScreen >= 0) {
        rec[0] = rec[1] = static_cast<std::uint8_t>(c.savedScreen);
        rec[2] = rec[3] = 3;  // the previous screen
        std::memset(rec + 4, c.powerOffMode, 4);
        const std::uint8_t marks[] = {0x55, 0x55, 0xAA, 0xAA, 0xFE, 0x7F, 0x5A, 0x5A};
        std::memcpy(rec + 40, marks, sizeof marks);
    }
    BootResult r = runBoot(board, atStart([forced = c.forcedSaveScreen] {
                               g_forcedSaveScreen = forced;
                               InitParameter();
                               note(kScreen, ScreenStatus);
                               note(kPreScreen, PreScreenStatus);
                               note(kPowerKey, PowerKeyStatus);
                           }));
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.last(kScreen), c.screen);
    EXPECT_EQ(r.notes.last(kPreScreen), c.preScreen);
    EXPECT_EQ(r.notes.last(kPowerKey), c.powerKey);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupRestore,
    ::testing::Values(
        // Switched off with the power key: the power-on text, the saved mode to return to.
        Restore{"PowerKeySaved5", 5, 0, -1, 18, 5, 1}, Restore{"PowerKeySaved0", 0, 0, -1, 18, 0, 1},
        Restore{"ErasedRecordStartsLikePowerKeyWithMode8", -1, 0, -1, 18, 8, 1},
        // Switched off automatically: straight back into a valid saved mode.
        Restore{"AutomaticSaved5", 5, 0x5A, -1, 5, 3, 4}, Restore{"AutomaticSaved1", 1, 0x5A, -1, 1, 3, 4},
        Restore{"AutomaticSaved18", 18, 0x5A, -1, 18, 3, 4},
        Restore{"AutomaticSaved0KeepsTheScreen", 0, 0x5A, -1, 0, 3, 4},
        // A saved code above 18 always ends on the light-bar-off screen.
        Restore{"PowerKeySaved19", 19, 0, -1, 17, 19, 1}, Restore{"AutomaticSaved19", 19, 0x5A, -1, 17, 3, 4},
        Restore{"OtherModeSaved19", 19, 0x33, -1, 17, 3, 0},
        Restore{"PowerKeySaved255", 5, 0, 255, 17, 255, 1},
        Restore{"AutomaticSaved255", 5, 0x5A, 255, 17, 3, 4},
        Restore{"OtherModeSaved255", 5, 0x33, 255, 17, 3, 0},
        // Neither way: nothing restored.
        Restore{"OtherModeSaved5", 5, 0x33, -1, 0, 3, 0},
        // Both copies 0xFF: no saved screen, the default 8.
        Restore{"ScreenBytesErased", 0xFF, 0, -1, 18, 8, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartupReports, IdentificationThenTheTwoDumpsAreQueuedForTheSerialLine) {
    vboard::t60::Board board;
    for (unsigned i = 0; i < 256; ++i) board.nor->data()[256 + i] = static_cast<std::uint8_t>(255 - i);
    BootResult r = runBoot(board, atStart([] { InitParameter(); }));
    ASSERT_TRUE(r.completed);
    const auto& id = vdev::NorFlash::kJedecId;
    std::string expected = "Flash Test Data:";
    expected += {static_cast<char>(id[2]), static_cast<char>(id[1]), static_cast<char>(id[0]), '\0'};
    expected += "\r\n\nLoad paremeter Test Data:" + std::string(256, '\xFF') + "\r\n";
    expected += "\nFlash page 1 Test Data:";
    for (unsigned i = 0; i < 256; ++i) expected += static_cast<char>(255 - i);
    expected += "\r\n";
    EXPECT_EQ(r.queued, expected);
}

}  // namespace
