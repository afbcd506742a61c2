// The unit-level reports of the remote (reset cause, clock tree, identity and version) as they leave on the
// serial line, and the task monitor's judgement. The product block is that of a build on 3 June 2025 at
// 20:52:27.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Clock.h"
#include "UART.h"
#include "UserGlobals.h"
#include "UserSys.h"
#include "drain_send_queue.h"
#include "on_board.h"
#include "stm32f4xx.h"
#include "system_stm32f4xx.h"
#include "vmcu/periph/system.h"

namespace {

using t60_test::drainSendQueue;
using t60_test::OnBoardTest;
using t60_test::OnBoardTestP;
namespace rf = vmcu::resetflag;

struct ResetCase {
    std::uint32_t flags;
    const char* text;
};

class ResetCause : public OnBoardTestP<ResetCase> {};

TEST_P(ResetCause, IsReportedOnceAndTheFlagsCleared) {
    // Starts with all bits set, so a boot that ends before the register is read cannot pass as
    // cleared flags.
    std::uint32_t flagsAfter = ~0u;
    boot(
        [&] {
            Uart.Init(UART0_BPS);
            Sys.CheckResetSource();
            drainSendQueue();
            // The reset flags sit in the top byte of RCC_CSR; the lower bits have other uses and
            // are masked out.
            flagsAfter = RCC->CSR & 0xFF000000u;
        },
        GetParam().flags);
    EXPECT_EQ(bench.serial(), GetParam().text);
    EXPECT_EQ(flagsAfter, 0u);
}

// The pin flag beside a software, watchdog or low-power flag does not change the text, but with
// the power-on flag it has a text of its own, which an added brown-out flag leaves as it is. Two
// causes that do not belong together, such as power-on and software, count as unknown, as does no
// flag at all.
INSTANTIATE_TEST_SUITE_P(
    Flags, ResetCause,
    ::testing::Values(ResetCase{rf::kPin, "\r\nReset Pin Reset\r\n"},
                      ResetCase{rf::kPor, "\r\nPower On Reset\r\n"},
                      ResetCase{rf::kPor | rf::kPin, "\r\nPowerOn ResetPin\r\n"},
                      ResetCase{rf::kPor | rf::kPin | rf::kBor, "\r\nPowerOn ResetPin\r\n"},
                      ResetCase{rf::kSoft, "\r\nSoft Reset\r\n"},
                      ResetCase{rf::kSoft | rf::kPin, "\r\nSoft Reset\r\n"},
                      ResetCase{rf::kIwdg, "\r\nI Watchdog Reset\r\n"},
                      ResetCase{rf::kIwdg | rf::kPin, "\r\nI Watchdog Reset\r\n"},
                      ResetCase{rf::kWwdg, "\r\nW Watchdog Reset\r\n"},
                      ResetCase{rf::kWwdg | rf::kPin, "\r\nW Watchdog Reset\r\n"},
                      ResetCase{rf::kLpwr, "\r\nLow Power Reset\r\n"},
                      ResetCase{rf::kLpwr | rf::kPin, "\r\nLow Power Reset\r\n"},
                      ResetCase{0, "\r\nDon't know reason Reset\r\n"},
                      ResetCase{rf::kPor | rf::kSoft, "\r\nDon't know reason Reset\r\n"},
                      ResetCase{rf::kSoft | rf::kIwdg, "\r\nDon't know reason Reset\r\n"},
                      ResetCase{rf::kLpwr | rf::kWwdg | rf::kIwdg | rf::kSoft | rf::kPor | rf::kPin,
                                "\r\nDon't know reason Reset\r\n"}));

struct ClockCase {
    const char* setUp;
    void (*apply)();
    const char* report;
};

class ClockTree : public OnBoardTestP<ClockCase> {};

TEST_P(ClockTree, IsReportedInHertz) {
    boot([] {
        // The clocks are set before the UART is initialised, so it is set up under the same clock
        // tree that the report describes and is sent with.
        GetParam().apply();
        Uart.Init(UART0_BPS);
        Sys.PrintClockFreq();
        drainSendQueue();
    });
    EXPECT_EQ(bench.serial(), std::string("\nSystem frequency:\r\n") + GetParam().report);
}

// SYSCLK and HCLK are 100 MHz in both cases; only the bus clocks tell them apart. HSI_Init halves
// them, PCLK1 from 50 to 25 MHz and PCLK2 from 100 to 50 MHz.
INSTANTIATE_TEST_SUITE_P(
    SetUps, ClockTree,
    ::testing::Values(
        ClockCase{"reset", [] { SystemInit(); },
                  "SYSCLK:100000000\r\nHCLK:100000000\r\nPCLK1:50000000\r\nPCLK2:100000000\r\n"},
        ClockCase{"running",
                  [] {
                      SystemInit();
                      HSI_Init(16, 200, 2, 7);
                  },
                  "SYSCLK:100000000\r\nHCLK:100000000\r\nPCLK1:25000000\r\nPCLK2:50000000\r\n"}),
    [](const auto& info) { return std::string(info.param.setUp); });

using Identity = OnBoardTest;

TEST_F(Identity, DeviceIdModelAndBuildTimeLines) {
    // Twelve bytes are set, but the expected line holds just the first eight, 01 to EF.
    vmcu::uniqueId().set({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x10, 0x32, 0x54, 0x76});
    boot([] {
        Uart.Init(UART0_BPS);
        Sys.ReadID_IP();
        drainSendQueue();
    });
    // The ID was set outside the fixture's board, so it is put back by hand for the tests that
    // follow.
    vmcu::uniqueId().set(vmcu::UniqueId::kDefault);
    EXPECT_EQ(bench.serial(),
              "Device ID:0123456789ABCDEF\r\n"
              "Model: T60  ,MCU: STM32F412RE,HardVer:1.0,SoftVer:1.0.0\r\n"
              "Jun  3 2025 20:52:27 100\r\n");
}

// From the start of 2000 to 3 June 2025 there are 9285 days, or 802224000 s; 20:52:27 adds 75147
// s, which makes 802299147.
TEST_F(Identity, VersionTextCarriesTheBuildTimeInSecondsSince2000) {
    char text[49];
    // The non-zero filling makes the string comparison depend on the terminator that GetVersion
    // writes, not on a zero that happened to be in the buffer.
    std::memset(text, 0x55, sizeof text);
    boot([&text] { Sys.GetVersion(text); });
    EXPECT_STREQ(text, "T60,256,512,802299147");
}

// One second of the monitor in which every task passes but the display and LED tasks.
void monitorCheckWithDisplayAndLedHung() {
    // A zeroed counter stands for a task that has passed. TMC.Disp and TMC.Led are left alone, so
    // they keep growing from check to check.
    TMC.VGL = TMC.Keyboard = TMC.Uart = TMC.RF433 = 0;
    Sys.TaskMonitor();
}

using TaskMonitor = OnBoardTest;

TEST_F(TaskMonitor, JudgesNothingDuringAnUploadThenResetsAtTheSixthHungCheck) {
    // Declared outside the body because the reset ends the boot inside TaskMonitor; the count
    // reached by then has to survive it.
    unsigned checks = 0;
    std::uint32_t ledDuringUpload = 0;
    vmcu::StopReason stop = boot([&] {
        Uart.Init(UART0_BPS);
        // Clears the two counters that the helper never touches, so that 20 checks give exactly
        // 20.
        TMC.Disp = TMC.Led = 0;
        U0_Iap_Flag = 3;  // packets being stored: counters grow, nobody is judged
        for (; checks < 20; checks++) monitorCheckWithDisplayAndLedHung();
        ledDuringUpload = TMC.Led;
        // Judging starts here with the LED counter already at 20, yet five more checks must still
        // return: what grew during the upload does not bring the reset forward.
        U0_Iap_Flag = 0;
        // Two tasks hang: one count per check, so the sixth check after the upload resets.
        for (checks = 0; checks < 10; checks++) monitorCheckWithDisplayAndLedHung();
    });
    EXPECT_EQ(ledDuringUpload, 20u);
    EXPECT_EQ(stop, vmcu::StopReason::SoftwareReset);
    // The loop counts a check only after it has returned; without a reset it would end at 10.
    EXPECT_EQ(checks, 5u);  // the sixth check did not return
    // Both tasks hang, but the one report expected is the LED task's. The body never drains the
    // send queue, so the monitor itself has to get the text onto the line before it resets.
    EXPECT_EQ(bench.serial(), "\r\nTCOVT4\r\n");
}

}  // namespace
