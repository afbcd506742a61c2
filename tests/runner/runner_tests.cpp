// A firmware on the virtual board, run as a tester runs it: the command line, the scenario file, and the
// outputs of two identical runs.
#include <gtest/gtest.h>

#include "vboard/program.h"

namespace {

using vboard::readFile;
using vboard::runProgram;
using vboard::TempDir;
using vboard::writeFile;

const std::string kProgram = FIRMWARE_PROGRAM;

TEST(Runner, TwoIdenticalRunsGiveIdenticalOutputs) {
    TempDir dir;
    auto run = [&](const std::string& tag) {
        auto r = runProgram(kProgram, {"--until", "2.5", "--serial-log", dir.path(tag + ".bin"), "--vcd",
                                       dir.path(tag + ".vcd"), "--trace", "PA15,PA9,PB10", "--board-log",
                                       dir.path(tag + ".log")});
        EXPECT_EQ(r.exitCode, 0) << r.output;
    };
    run("a");
    run("b");
    std::string serial = readFile(dir.path("a.bin"));
    EXPECT_FALSE(serial.empty());
    EXPECT_EQ(serial, readFile(dir.path("b.bin")));
    std::string vcd = readFile(dir.path("a.vcd"));
    EXPECT_NE(vcd.find("$enddefinitions"), std::string::npos);
    EXPECT_EQ(vcd, readFile(dir.path("b.vcd")));
    EXPECT_EQ(readFile(dir.path("a.log")), readFile(dir.path("b.log")));
}

TEST(Runner, BadCommandLinesAreRefusedWithAClearError) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--until"}, "--until needs a value"},
        {{"--until", "soon"}, "--until takes a number of seconds, got 'soon'"},
        {{"--until", "1e300"}, "--until takes a number of seconds, got '1e300'"},
        {{"--serial", "tcp"}, "--serial takes 'pty', got 'tcp'"},
        {{"--vcd", "x.vcd"}, "--vcd needs --trace"},
        {{"--uid", "1234"}, "--uid takes 24 hex digits"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
    };
    for (const auto& c : cases) {
        auto r = runProgram(kProgram, c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

TEST(Runner, AScriptErrorNamesFileAndLineBeforeAnythingRuns) {
    TempDir dir;
    writeFile(dir.path("s.txt"), "0 press POWER\n1 release POWER\n2 press ENTER\n");
    auto r = runProgram(kProgram, {"--script", dir.path("s.txt"), "--serial-log", dir.path("out.bin")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find(dir.path("s.txt") + ":3: unknown key 'ENTER'"), std::string::npos) << r.output;
    EXPECT_TRUE(readFile(dir.path("out.bin")).empty());

    auto missing = runProgram(kProgram, {"--script", dir.path("nope.txt")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.output.find("nope.txt: cannot read the script"), std::string::npos);
}

TEST(Runner, WithoutPowerNothingRuns) {
    TempDir dir;
    writeFile(dir.path("s.txt"), "# nobody presses the power key\n5 stop\n");
    auto r = runProgram(kProgram, {"--script", dir.path("s.txt"), "--serial-log", dir.path("out.bin")});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(readFile(dir.path("out.bin")).empty());
}

}  // namespace
