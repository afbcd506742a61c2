// The service tool against the remote on a virtual board that keeps pace with it: the stm32 image uploaded
// into firmware area 2, the restart, the verify, and the FRAM written and read back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "pty_board.h"
#include "serial_port.h"
#include "service_board.h"

namespace service_test {
namespace {

TEST(ServiceTool, UploadsTheChipImageAndVerifiesIt) {
    if (!std::filesystem::exists(T60_STM32_IMAGE)) GTEST_SKIP() << "no stm32 build: " << T60_STM32_IMAGE;
    vboard::TempDir dir;
    const std::string image = vboard::readFile(T60_STM32_IMAGE);
    {
        // The upload at the pace an upload needs; the unit restarts after it.
        PtyBoard board(dir, kUploadSpeed);
        ASSERT_TRUE(board.ready());
        const auto upload =
            runTool({"--port", board.port(), "--json", "upload", T60_STM32_IMAGE, "--area", "2"});
        EXPECT_EQ(upload.exitCode, 0) << upload.output;
        EXPECT_NE(upload.output.find("\"restarted\": true"), std::string::npos) << upload.output;
        EXPECT_NE(upload.output.find("upload: " + std::to_string(image.size()) + "/"), std::string::npos)
            << "progress lines: " << upload.output;
        const std::string log = board.stop();
        EXPECT_NE(log.find("software reset"), std::string::npos) << log;
    }
    // The same unit with the same memories, switched on again, for the reading.
    PtyBoard board(dir, kPtySpeed);
    ASSERT_TRUE(board.ready());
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

    board.stop();
    const std::string nor = vboard::readFile(board.norImage());
    EXPECT_EQ(nor.substr(0x80000, image.size()), image) << "the image stays in the NOR image file";
}

// What the tool refuses before it opens the port: numbers out of range, inputs that are no regular file or
// too large for where they go, an output that is a directory.
TEST(ServiceTool, OddInputsAreRefusedBeforeThePortIsOpened) {
    vboard::TempDir dir;
    const std::string big = dir.path("big.bin");
    {
        // 3 GiB without using the space: the tool must not read it to find out.
        std::FILE* f = std::fopen(big.c_str(), "w");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(::ftruncate(::fileno(f), 3LL << 30), 0);
        std::fclose(f);
    }
    vboard::writeFile(dir.path("page.bin"), std::string(300, '\x5A'));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--timeout", "inf", "nor", "status"}, "--timeout takes seconds from 0.01 to 3600, got 'inf'"},
        {{"--timeout", "1e300", "nor", "status"}, "--timeout takes seconds from 0.01 to 3600, got '1e300'"},
        {{"--timeout", "nan", "nor", "status"}, "--timeout takes seconds"},
        {{"--baud", "115200x", "nor", "status"}, "--baud takes one of"},
        {{"--baud", "99999999999999999999", "nor", "status"}, "--baud takes one of"},
        {{"upload", dir.path("")}, dir.path("") + " is a directory, not a file"},
        {{"verify", dir.path("")}, " is a directory, not a file"},
        {{"upload", "/dev/zero"}, "/dev/zero is not a regular file"},
        {{"fram", "write", "0", "@/dev/zero"}, "/dev/zero is not a regular file"},
        {{"nor", "write", "0", "/dev/zero"}, "/dev/zero is not a regular file"},
        {{"upload", big, "--area", "2"}, big + " has 3221225472 bytes; area 2 holds 1048576"},
        {{"fram", "write", "0x300", "@" + dir.path("page.bin")},
         "has 300 bytes; the FRAM from 768 on holds 256"},
        {{"nor", "write", "0xFFFF", dir.path("page.bin")}, "has 300 bytes; the pages from 65535 on hold 256"},
        {{"nor", "read", "0", "0", "-o", dir.path("x.bin")}, "COUNT must be 1 or more"},
        {{"nor", "read", "0", "-o", dir.path("")}, " is a directory; -o takes a file"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--port", "/nonexistent/port"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = runTool(args);
        EXPECT_EQ(r.exitCode, 2) << c.message << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

// Against the unit: an output that cannot be written fails the command, a port another program holds is
// busy, and ranges beyond the unit's NOR flash are refused before anything is sent to change them.
TEST(ServiceTool, FailuresOnTheUnitAreReportedAsFailures) {
    vboard::TempDir dir;
    PtyBoard board(dir, kPtySpeed);
    ASSERT_TRUE(board.ready());
    vboard::writeFile(dir.path("two.bin"), std::string(512, '\x00'));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"nor", "read", "0", "-o", "/dev/full"}, 1, "cannot write /dev/full: No space left on device"},
        {{"fram", "read", "0", "16", "-o", "/dev/full"}, 1, "cannot write /dev/full"},
        {{"readback", "1", "-o", "/dev/full"}, 1, "cannot write /dev/full"},
        {{"nor", "read", "8192", "-o", dir.path("x.bin")},
         2,
         "page 8192 lies beyond the unit's NOR flash of 2048 KiB (8192 pages, 32 blocks)"},
        {{"nor", "read", "8190", "3", "-o", dir.path("x.bin")}, 2, "pages 8190 to 8192 lie"},
        {{"nor", "write", "8191", dir.path("two.bin")}, 2, "pages 8191 to 8192 lie"},
        {{"nor", "erase", "32"}, 2, "block 32 lies beyond the unit's NOR flash"},
        {{"nor", "erase", "63"}, 2, "block 63 lies beyond"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--port", board.port()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = runTool(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
    {
        // Another program holds the port: the tool says so and does nothing.
        t60svc::SerialPort holder(board.port(), 115200);
        const auto r = runTool({"--port", board.port(), "nor", "status"});
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find("the port " + board.port() + " is busy: another program has it open"),
                  std::string::npos)
            << r.output;
        // A program that does not ask for the lock cannot open it either (the superuser excepted).
        if (::geteuid() != 0) {
            const int fd = ::open(board.port().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            EXPECT_LT(fd, 0);
            if (fd >= 0) ::close(fd);
        }
    }
    const auto free = runTool({"--port", board.port(), "nor", "status"});
    EXPECT_EQ(free.exitCode, 0) << free.output;
    const std::string nor = (board.stop(), vboard::readFile(board.norImage()));
    EXPECT_EQ(nor, std::string(nor.size(), '\xFF')) << "nothing was erased or written";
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
