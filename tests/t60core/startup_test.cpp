// The remote switched on by its power key, as its serial line shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConstCode.h"
#include "in_order.h"
#include "vboard/program.h"

namespace {

using t60_test::findInOrder;
using vboard::runFirmware;

// The UID has 24 hex digits, of which the device ID line shows the first 16.
TEST(StartUp, ReportsResetCauseClocksTasksIdentityAndVersionInOrder) {
    const auto run =
        runFirmware(T60_APP_PATH, {{"--until", "3", "--uid", "0123456789ABCDEF10325476"}, "", {}});
    ASSERT_EQ(run.exitCode, 0);
    const std::vector<std::string> reports = {
        "\r\nPowerOn ResetPin\r\n",
        "\nSystem frequency:\r\nSYSCLK:100000000\r\nHCLK:100000000\r\nPCLK1:25000000\r\nPCLK2:50000000\r\n",
        "Sys starting,create 6 tasks ......\r\n",
        "Device ID:0123456789ABCDEF\r\n",
        "Model: T60  ,MCU: STM32F412RE,HardVer:1.0,SoftVer:1.0.0\r\n",
        std::string(pCompileDate) + " " + pCompileTime + " 100\r\n",
    };
    const auto at = findInOrder(run.serial, reports);
    // After a missing report the later ones are -1 as well, so the first failure listed names the
    // report to look for.
    for (std::size_t i = 0; i < reports.size(); i++)
        EXPECT_GE(at[i], 0) << "missing or out of order: " << reports[i];
    // timeOf gives -1 when no event text starts with "stop:", so a stop of whatever kind within
    // the 3 s run fails here.
    EXPECT_EQ(run.timeOf("stop:"), -1) << "the unit stopped during start-up";
}

}  // namespace
