// A firmware on the virtual board, run as a tester runs it: the command line, the scenario file, and the
// outputs of two identical runs.
#include <gtest/gtest.h>
#include <unistd.h>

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

// Two options naming one file would have the run overwrite it (an output truncating a memory image, two
// outputs mixing their lines): refused, however the file is named, and the file stays as it was.
TEST(Runner, OptionsNamingOneFileAreRefusedAndTheFileKept) {
    TempDir dir;
    const std::string nor = dir.path("nor.img"), fram = dir.path("fram.img");
    const std::string norImage(2 * 1024 * 1024, '\x5A'), framImage(1024, '\x3C');
    ASSERT_EQ(::symlink(nor.c_str(), dir.path("nor.link").c_str()), 0);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--nor", nor, "--serial-log", nor}, "--serial-log and --nor name the same file"},
        {{"--nor", nor, "--board-log", nor}, "--board-log and --nor name the same file"},
        {{"--nor", nor, "--vcd", nor, "--trace", "PA9"}, "--vcd and --nor name the same file"},
        {{"--fram", fram, "--rf-log", fram}, "--fram and --rf-log name the same file"},
        {{"--nor", nor, "--rf-pulses", nor}, "--nor and --rf-pulses name the same file"},
        {{"--fram", fram, "--lcd-log", fram}, "--fram and --lcd-log name the same file"},
        {{"--nor", nor, "--lcd-png", dir.path("./nor.img")}, "--nor and --lcd-png name the same file"},
        {{"--nor", dir.path("nor.link"), "--lcd-gif", nor}, "--nor and --lcd-gif name the same file"},
        {{"--serial-log", dir.path("out.bin"), "--board-log", dir.path("sub/../out.bin")},
         "--serial-log and --board-log name the same file"},
        {{"--nor", nor, "--script", nor}, "--script and --nor name the same file"},
        {{"--serial", "pty", "--serial-link", nor, "--until", "0.1"},
         "--serial-link: '" + nor + "' exists and is not a symbolic link; it is not replaced"},
    };
    for (const auto& c : cases) {
        writeFile(nor, norImage);
        writeFile(fram, framImage);
        auto r = runProgram(kProgram, c.args);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_TRUE(readFile(nor) == norImage) << "the NOR image changed: " << r.output;
        EXPECT_TRUE(readFile(fram) == framImage) << "the FRAM image changed: " << r.output;
    }
    // A hard link is the same file under another name.
    writeFile(nor, norImage);
    if (::link(nor.c_str(), dir.path("nor.hard").c_str()) == 0) {
        auto r = runProgram(kProgram, {"--nor", nor, "--serial-log", dir.path("nor.hard")});
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_TRUE(readFile(nor) == norImage);
    }
}

// A device takes several outputs unharmed, and the serial link replaces an old link.
TEST(Runner, DevicesAndOldLinksMayBeNamedAgain) {
    TempDir dir;
    const std::string link = dir.path("port");
    ASSERT_EQ(::symlink("/nonexistent/pts", link.c_str()), 0);
    auto r = runProgram(kProgram, {"--serial-log", "/dev/null", "--board-log", "/dev/null", "--serial", "pty",
                                   "--serial-link", link, "--until", "0.1"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("serial: /dev/pts/"), std::string::npos) << r.output;
}

TEST(Runner, ScriptDirectoriesAndAbsurdSpeedsAreClearErrors) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--script", dir.path(""), "--until", "1"}, dir.path("") + ": is a directory, not a script"},
        {{"--speed", "1e-300", "--until", "0.01"},
         "--speed takes a factor from 0.001 to 1000000, got '1e-300'"},
        {{"--speed", "1e300", "--until", "0.01"},
         "--speed takes a factor from 0.001 to 1000000, got '1e300'"},
        {{"--speed", "inf", "--until", "0.01"}, "--speed takes a factor"},
        {{"--speed", "0", "--until", "0.01"}, "--speed takes a factor"},
    };
    for (const auto& c : cases) {
        auto r = runProgram(kProgram, c.args);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

TEST(Runner, WithoutPowerNothingRuns) {
    TempDir dir;
    writeFile(dir.path("s.txt"), "# nobody presses the power key\n5 stop\n");
    auto r = runProgram(kProgram, {"--script", dir.path("s.txt"), "--serial-log", dir.path("out.bin")});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(readFile(dir.path("out.bin")).empty());
}

}  // namespace
