// The service tool against the remote on a virtual board that keeps pace with it: the stm32 image uploaded
// into firmware area 2, the restart, the verify, and the FRAM written and read back.
#include <gtest/gtest.h>

#include <filesystem>

#include "pty_board.h"
#include "service_board.h"

namespace service_test {
namespace {

constexpr double kSpeed = 20;

TEST(ServiceTool, UploadsTheChipImageAndVerifiesIt) {
    if (!std::filesystem::exists(T60_STM32_IMAGE)) GTEST_SKIP() << "no stm32 build: " << T60_STM32_IMAGE;
    vboard::TempDir dir;
    PtyBoard board(dir, kSpeed);
    ASSERT_TRUE(board.ready());
    const std::string image = vboard::readFile(T60_STM32_IMAGE);

    const auto upload = runTool({"--port", board.port(), "--json", "upload", T60_STM32_IMAGE, "--area", "2"});
    EXPECT_EQ(upload.exitCode, 0) << upload.output;
    EXPECT_NE(upload.output.find("\"restarted\": true"), std::string::npos) << upload.output;
    EXPECT_NE(upload.output.find("upload: " + std::to_string(image.size()) + "/"), std::string::npos)
        << "progress lines: " << upload.output;

    const auto verify = runTool({"--port", board.port(), "verify", T60_STM32_IMAGE, "--area", "2"});
    EXPECT_EQ(verify.exitCode, 0) << verify.output;

    const Bytes fram = pattern(300, 11);
    vboard::writeFile(dir.path("fram.bin"), std::string(fram.begin(), fram.end()));
    const auto write =
        runTool({"--port", board.port(), "fram", "write", "0x100", "@" + dir.path("fram.bin")});
    EXPECT_EQ(write.exitCode, 0) << write.output;
    const auto read =
        runTool({"--port", board.port(), "fram", "read", "0x100", "300", "-o", dir.path("back.bin")});
    EXPECT_EQ(read.exitCode, 0) << read.output;
    EXPECT_EQ(vboard::readFile(dir.path("back.bin")), std::string(fram.begin(), fram.end()));

    // A file that differs fails the verify.
    std::string other = image;
    other[100] = static_cast<char>(other[100] ^ 0x01);
    vboard::writeFile(dir.path("other.bin"), other);
    const auto differs = runTool({"--port", board.port(), "verify", dir.path("other.bin"), "--area", "2"});
    EXPECT_EQ(differs.exitCode, 1);
    EXPECT_NE(differs.output.find("differs"), std::string::npos) << differs.output;

    const std::string log = board.stop();
    EXPECT_NE(log.find("software reset"), std::string::npos) << log;
    const std::string nor = vboard::readFile(board.norImage());
    EXPECT_EQ(nor.substr(0x80000, image.size()), image) << "the image stays in the NOR image file";
}

TEST(ServiceTool, MissingPortIsAClearFailure) {
    const auto r = runTool({"--port", "/nonexistent/port", "nor", "status"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("cannot open port /nonexistent/port"), std::string::npos) << r.output;
}

TEST(ServiceTool, WrongUsageIsRefusedBeforeThePortIsOpened) {
    const auto r = runTool({"--port", "/nonexistent/port", "fram", "read", "0x400", "1"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("ADDR 0x400 is above 1023"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace service_test
