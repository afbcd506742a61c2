// Supervision seen from outside: a task that stops for good, or a stalled system, restarts the unit; the
// serial line tells why before and after. The test build stops tasks at 3 s of virtual time (task_hooks.cpp).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "in_order.h"
#include "vboard/program.h"

namespace {

using t60_test::findInOrder;
using vboard::runFirmware;

// On the charger, so that the unit keeps its supply through the reset and starts again: on its battery alone
// a reset releases the power latch and the unit switches off.
const char* const kOnCharger = "0 charger on\n0 tap POWER 1\n";

// The monitor decides within one check after the sixth hung second; its report then takes 10 bytes with a
// 50 ms busy-wait each before the reset.
constexpr double kReportTime = 0.6;

struct HungTask {
    const char* task;
    const char* report;
};

class HungTaskReset : public ::testing::TestWithParam<HungTask> {};

TEST_P(HungTaskReset, ReportsTheTaskAndResetsTenToElevenSecondsAfterItsLastPass) {
    const auto run = runFirmware(
        T60_APP_HOOKS_PATH,
        {{"--until", "16"}, kOnCharger, {{"T60_TEST_STOP_TASK", GetParam().task}, {"T60_TEST_AT", "3"}}});
    ASSERT_EQ(run.exitCode, 0);
    const double stopped = run.timeOf(std::string("test: ") + GetParam().task + " stopped");
    const double reset = run.timeOf("stop: software reset");
    ASSERT_GT(stopped, 0);
    ASSERT_GT(reset, 0);
    EXPECT_GT(reset - stopped, 10.0);
    EXPECT_LT(reset - stopped, 11.0 + kReportTime);
    const auto at = findInOrder(run.serial, {"\r\nPowerOn ResetPin\r\n", GetParam().report,
                                             "\r\nSoft Reset\r\n", "Sys starting,create 6 tasks ......\r\n"});
    for (long a : at) EXPECT_GE(a, 0) << run.serial;
    EXPECT_EQ(run.timeOf("stop: watchdog"), -1);
}

INSTANTIATE_TEST_SUITE_P(Tasks, HungTaskReset,
                         ::testing::Values(HungTask{"little_vgl_task", "\r\nTCOVT1\r\n"},
                                           HungTask{"display_task", "\r\nTCOVT2\r\n"},
                                           HungTask{"Keyboard_task", "\r\nTCOVT3\r\n"},
                                           HungTask{"led0_task", "\r\nTCOVT4\r\n"},
                                           HungTask{"RF433_task", "\r\nTCOVT5\r\n"}),
                         [](const auto& info) { return std::string(info.param.task); });

struct Stall {
    const char* name;
    std::pair<std::string, std::string> hook;
    const char* stopEvent;
};

class WatchdogReset : public ::testing::TestWithParam<Stall> {};

// Only the UART task reloads the watchdog (every 100 ms), which expires 4096 ms after the last reload: before
// the task monitor would judge the UART task.
TEST_P(WatchdogReset, RestartsAbout4SecondsAfterTheLastReload) {
    const auto run = runFirmware(T60_APP_HOOKS_PATH,
                                 {{"--until", "9"}, kOnCharger, {GetParam().hook, {"T60_TEST_AT", "3"}}});
    ASSERT_EQ(run.exitCode, 0);
    const double stopped = run.timeOf(GetParam().stopEvent);
    const double reset = run.timeOf("stop: watchdog reset");
    ASSERT_GT(stopped, 0);
    ASSERT_GT(reset, 0);
    EXPECT_GT(reset - stopped, 4.096 - 0.1);
    EXPECT_LE(reset - stopped, 4.096 + 0.001);
    const auto at = findInOrder(run.serial, {"\r\nPowerOn ResetPin\r\n", "\r\nI Watchdog Reset\r\n",
                                             "Sys starting,create 6 tasks ......\r\n"});
    for (long a : at) EXPECT_GE(a, 0) << run.serial;
    EXPECT_EQ(run.serial.find("TCOVT"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, WatchdogReset,
    ::testing::Values(
        Stall{"uart_task_stopped", {"T60_TEST_STOP_TASK", "Uart_task"}, "test: Uart_task stopped"},
        Stall{"whole_system", {"T60_TEST_STALL", "1"}, "test: system stalled"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
