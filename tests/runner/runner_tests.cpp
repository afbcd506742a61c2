// A firmware on the virtual board, run as a tester runs it: the command line, the scenario file (its
// repeating lines), the outputs of two identical runs, the story the board log tells and the summary at the
// end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "vboard/program.h"
#include "vboard/scenario.h"

namespace {

using vboard::readFile;
using vboard::runProgram;
using vboard::TempDir;
using vboard::writeFile;

const std::string kProgram = FIRMWARE_PROGRAM;
const std::string kTour = std::string(SOURCE_DIR) + "/scenarios/tour.txt";

// The lines of a board log or summary, without the virtual time in front of the board log's.
std::vector<std::string> lines(const std::string& text, bool dropTime) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (dropTime) {
            const auto text = line.find_first_not_of(' ', line.find(' ', line.find_first_not_of(' ')));
            line = text == std::string::npos ? "" : line.substr(text);
        }
        out.push_back(line);
    }
    return out;
}

// Whether `wanted` occur in `have` in this order (other lines may come between).
::testing::AssertionResult inOrder(const std::vector<std::string>& have,
                                   const std::vector<std::string>& wanted) {
    auto at = have.begin();
    for (const std::string& w : wanted) {
        at = std::find(at, have.end(), w);
        if (at == have.end()) {
            std::string all;
            for (const auto& h : have) all += h + "\n";
            return ::testing::AssertionFailure() << "missing, or out of order: \"" << w << "\" in\n" << all;
        }
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// The scenario's steps as a board with the word "mark <label>" (one step) and "pair <label>" (a step, and
// one 0.1 s later) sees them, played to the end or to `until` seconds: "<seconds> <label>" each.
std::vector<std::string> play(const std::string& text, double until, std::string& error) {
    std::vector<std::string> played;
    auto word = [&played](const std::string& name, bool pair) {
        return vboard::ScenarioWord{name, "<label>", "",
                                    [&played, pair](const std::vector<std::string>& args, vmcu::Ticks at,
                                                    std::vector<vboard::Step>& out) {
                                        if (args.size() != 1) return std::string("one label");
                                        const std::string label = args[0];
                                        auto step = [&played, label](vmcu::Ticks t, const std::string& part) {
                                            return vboard::Step{t, 0, [&played, label, part, t] {
                                                                    char when[32];
                                                                    std::snprintf(when, sizeof when, "%.1f ",
                                                                                  vmcu::toSeconds(t));
                                                                    played.push_back(when + label + part);
                                                                }};
                                        };
                                        out.push_back(step(at, pair ? "+" : ""));
                                        if (pair) out.push_back(step(at + vmcu::seconds(0.1), "-"));
                                        return std::string();
                                    }};
    };
    const std::vector<vboard::ScenarioWord> words{word("mark", false), word("pair", true)};
    auto sc = vboard::Scenario::parse(text, "s.txt", words, error);
    if (!sc) return {};
    // The steps' own times, as the player gives them.
    vboard::ScenarioPlayer player(*sc);
    std::vector<std::string> order;
    while (player.nextAt() <= vmcu::seconds(until)) {
        const vmcu::Ticks at = player.nextAt();
        const std::size_t before = played.size();
        player.take().apply();
        // A repeated step reports the time of its first round: put the time it came at in front.
        char when[32];
        std::snprintf(when, sizeof when, "%.1f", vmcu::toSeconds(at));
        order.push_back(when + played[before].substr(played[before].find(' ')));
    }
    return order;
}

TEST(Scenario, ARepeatingLineComesEveryPeriodToItsEndInTheOrderOfTheLines) {
    struct Case {
        const char* text;
        double until;
        std::vector<std::string> order;
    } cases[] = {
        {"1 every 2 until 5 mark a\n", 100, {"1.0 a", "3.0 a", "5.0 a"}},
        {"1 every 2 until +3 mark a\n", 100, {"1.0 a", "3.0 a"}},
        // Each round of a line brings all its steps; a line to the end of the run repeats as long as it runs.
        {"0 every 1 pair k\n", 2.05, {"0.0 k+", "0.1 k-", "1.0 k+", "1.1 k-", "2.0 k+"}},
        // Steps due at the same moment come in the order of their lines, repeated or not.
        {"4 mark once\n2 every 2 until 8 mark rep\n4 mark after\n",
         100,
         {"2.0 rep", "4.0 once", "4.0 rep", "4.0 after", "6.0 rep", "8.0 rep"}},
        {"0 mark a\n+1 every 1 until +1 mark b\n+1 mark c\n", 100, {"0.0 a", "1.0 b", "2.0 b", "2.0 c"}},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(play(c.text, c.until, error), c.order) << c.text << error;
    }
}

TEST(Scenario, AWrongRepeatingLineNamesItsLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"0 every mark a\n", "s.txt:1: every takes a period in seconds"},
        {"0 mark a\n1 every 0 mark a\n", "s.txt:2: every takes a period in seconds (at least 0.001)"},
        {"5 every 1 until 4 mark a\n", "s.txt:1: until 4 is before the line's time"},
        {"5 every 1 until soon mark a\n", "s.txt:1: until takes a time in seconds"},
        {"5 every 1\n", "s.txt:1: expected a command after every 1"},
        {"5 every 1 until 9\n", "s.txt:1: expected a command after every 1"},
        {"0 every 0.1 pair a\n", "s.txt:1: the pair lasts 0.1"},
        {"0 every 1 jump a\n", "s.txt:1: unknown command 'jump'"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_TRUE(play(c.text, 100, error).empty()) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
    }
}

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

// The tour, as scripts/run.sh runs it: the board log tells the inputs as they come, the starts, the frames
// by mode, what the firmware printed before it let go of its supply, and why the run ended; the summary
// counts it all up.
TEST(Runner, TheTourTellsItsStoryAndSumsItUp) {
    TempDir dir;
    std::string tour = readFile(kTour);
    const std::string shot = "build/run/screen.png";
    ASSERT_NE(tour.find(shot), std::string::npos);
    tour.replace(tour.find(shot), shot.size(), dir.path("screen.png"));
    writeFile(dir.path("tour.txt"), tour);
    const auto r =
        runProgram(kProgram, {"--script", dir.path("tour.txt"), "--board-log", dir.path("board.log"),
                              "--rf-log", dir.path("rf.jsonl"), "--serial-log", dir.path("serial.bin")});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string log = readFile(dir.path("board.log"));
    const std::vector<std::string> timed = lines(log, false);
    EXPECT_TRUE(inOrder(timed, {
                                   "   0.000000 scenario: key POWER pressed (line 2)",
                                   "   0.000000 power on",
                                   "   1.000000 scenario: key POWER released (line 3)",
                                   "   3.000000 scenario: key POWER pressed (line 4)",
                                   "   3.100000 scenario: key POWER released (line 4)",
                                   "   7.000000 scenario: key DAY pressed (line 5)",
                                   "  13.000000 scenario: key NIGHT pressed (line 8)",
                                   "  18.000000 scenario: key POWER pressed (line 11)",
                                   "  21.000000 scenario: key POWER released (line 12)",
                                   "  25.000000 end: the scenario's stop (line 13)",
                               }));
    const std::vector<std::string> told = lines(log, true);
    EXPECT_TRUE(inOrder(
        told, {
                  // Fresh memories: the light bar comes on in mode 7, by night.
                  "rf frame 1D480D88 from 1D480D: MODE 7: Arrow anti-clockwise fast. (code 8) by night",
                  "rf frame 1D480D55 from 1D480D: power-on (code 85)",
                  "rf frame 1D480D08 from 1D480D: MODE 7: Arrow anti-clockwise fast. (code 8) by day",
                  "rf frame 1D480D09 from 1D480D: MODE 8: Arrow Clockwise fast. (code 9) by day",
                  "rf frame 1D480D0A from 1D480D: MODE 9: Arrow Clockwise. (code 10) by day",
                  "rf frame 1D480D8A from 1D480D: MODE 9: Arrow Clockwise. (code 10) by night",
                  "rf frame 1D480D8B from 1D480D: MODE 10: Cruise1. (code 11) by night",
                  "screenshot " + dir.path("screen.png") + " written",
                  "rf frame 1D480DAA from 1D480D: power-off (code 170)",
                  "the unit switches itself off: its firmware released the power latch after "
                  "printing \"Power key turn off...\"",
                  "stop: power off",
                  "end: the scenario's stop (line 13)",
              }));
    // The serial port's traffic as counts, the start-up reports first.
    EXPECT_NE(log.find("serial out: "), std::string::npos);
    // The board log and the frame log give each frame the same time.
    const std::string rf = readFile(dir.path("rf.jsonl"));
    const auto first = rf.substr(0, rf.find('\n'));
    const std::string t = first.substr(5, first.find(',') - 5);
    EXPECT_NE(log.find(std::string(11 - t.size(), ' ') + t + " rf frame 1D480D88"), std::string::npos)
        << first;
    EXPECT_NE(first.find("\"code\":8,\"mode\":7,\"name\":\"Arrow anti-clockwise fast.\",\"night\":true"),
              std::string::npos)
        << first;
    EXPECT_NE(rf.find("\"code\":170,\"name\":\"power-off\",\"powered\""), std::string::npos) << rf;

    // The summary on standard output.
    const std::vector<std::string> summary = lines(r.output.substr(r.output.find("== summary")), false);
    ASSERT_GT(summary.size(), 2u);
    EXPECT_EQ(summary[1].rfind("virtual time   25.000 s in ", 0), 0u) << summary[1];
    EXPECT_NE(summary[1].find(" times real time)"), std::string::npos) << summary[1];
    EXPECT_TRUE(
        inOrder(summary, {
                             "ended          the scenario's stop (line 13)",
                             "starts         1 (power on)",
                             "rf frames      50",
                             "                   5  MODE 7: Arrow anti-clockwise fast. (code 8) by night",
                             "                   5  power-on (code 85)",
                             "                   5  MODE 7: Arrow anti-clockwise fast. (code 8) by day",
                             "                   5  MODE 8: Arrow Clockwise fast. (code 9) by day",
                             "                   5  MODE 9: Arrow Clockwise. (code 10) by day",
                             "                   5  MODE 9: Arrow Clockwise. (code 10) by night",
                             "                   5  MODE 10: Cruise1. (code 11) by night",
                             "                  15  power-off (code 170)",
                             "files written  " + dir.path("serial.bin") + " (867 bytes)",
                             "failures       none",
                         }));
    for (const char* file : {"board.log", "rf.jsonl", "screen.png"})
        EXPECT_NE(r.output.find(dir.path(file) + " ("), std::string::npos) << file << "\n" << r.output;
}

// A picture that cannot be written is told at once, quiet or not, and fails the run; the run itself goes on
// and leaves its memories for the next.
TEST(Runner, AScreenshotThatCannotBeWrittenFailsTheRun) {
    TempDir dir;
    writeFile(dir.path("s.txt"), "0 press POWER\n1 release POWER\n2 screenshot " +
                                     dir.path("no/such/dir.png") + "\n3 screenshot " + dir.path("fine.png") +
                                     " memory " + dir.path("memory.png") + "\n4 stop\n");
    const auto r =
        runProgram(kProgram, {"--quiet", "--script", dir.path("s.txt"), "--nor", dir.path("nor.bin")});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("error: screenshot not written: " + dir.path("no/such/dir.png") + ": "),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("== summary"), std::string::npos) << "quiet";
    EXPECT_EQ(readFile(dir.path("nor.bin")).size(), 2u * 1024 * 1024);
    // The panel's memory as a second picture: at 3 s the glass and the memory show the same.
    EXPECT_FALSE(readFile(dir.path("fine.png")).empty());
    EXPECT_EQ(readFile(dir.path("memory.png")), readFile(dir.path("fine.png")));

    const auto told = runProgram(kProgram, {"--script", dir.path("s.txt")});
    EXPECT_EQ(told.exitCode, 1);
    EXPECT_NE(told.output.find("failures       screenshot not written: " + dir.path("no/such/dir.png")),
              std::string::npos)
        << told.output;
}

// Every run ends with its reason in the board log.
TEST(Runner, EveryRunSaysWhyItEnded) {
    const struct {
        std::vector<std::string> args;
        std::string scenario;
        std::string end;
    } cases[] = {
        {{"--until", "2.5"}, "", "end: --until 2.500 s reached"},
        {{}, "0 press POWER\n1 release POWER\n3 stop\n", "end: the scenario's stop (line 3)"},
        // The battery taken out, and nothing puts it back.
        {{},
         "0 press POWER\n1 release POWER\n3 supply off\n",
         "end: the unit is off and nothing in the scenario "
         "switches it on again"},
        // A line repeating to the end that never switches the unit on: one round, then the run ends.
        {{}, "0 every 10 tap DAY\n", "end: the unit is off and nothing in the scenario switches it on again"},
        {{"--until", "4"},
         "0 press POWER\n1 release POWER\n2 supply off\n10 supply on\n",
         "end: --until 4.000 s reached, the unit off"},
    };
    for (const auto& c : cases) {
        const vboard::FirmwareRun run = vboard::runFirmware(kProgram, {c.args, c.scenario, {}});
        EXPECT_EQ(run.exitCode, 0) << c.scenario;
        ASSERT_FALSE(run.board.empty()) << c.scenario;
        EXPECT_EQ(run.board.back().text, c.end) << c.scenario;
    }
}

// A unit on the charger switches itself off after two minutes without a key and then answers nothing; a key
// tap every 20 s keeps it on. The board log says which.
TEST(Runner, ARepeatedKeyTapKeepsAUnitOnTheChargerAwake) {
    const std::string on = "0 charger on\n0 press POWER\n1 release POWER\n";
    const vboard::FirmwareRun idle = vboard::runFirmware(kProgram, {{"--until", "140"}, on, {}});
    ASSERT_EQ(idle.exitCode, 0);
    const double off = idle.timeOf(
        "the unit switches itself off: its firmware released the power latch after "
        "printing \"Long time no key,turn off...\"; the supply stays on");
    EXPECT_GT(off, 120);
    EXPECT_LT(off, 130);

    const vboard::FirmwareRun kept =
        vboard::runFirmware(kProgram, {{"--until", "140"}, on + "20 every 20 tap DAY\n", {}});
    ASSERT_EQ(kept.exitCode, 0);
    EXPECT_LT(kept.timeOf("the unit switches itself off"), 0);
    EXPECT_EQ(kept.timeOf("scenario: key DAY pressed (line 4)"), 20);
    EXPECT_EQ(kept.board.back().text, "end: --until 140.000 s reached");
}

// Every program answers --help with its usage on standard output and exit status 0, and does nothing else.
TEST(Programs, EveryProgramAnswersHelpWithItsUsage) {
    std::vector<std::pair<std::string, std::vector<std::string>>> programs;
    std::istringstream list(PROGRAMS);
    for (std::string program; std::getline(list, program, '|');) programs.push_back({program, {"--help"}});
    programs.push_back({"/usr/bin/python3", {STACK_REPORT, "--help"}});
    for (const auto& [program, args] : programs) {
        const auto r = runProgram(program, args);
        EXPECT_EQ(r.exitCode, 0) << program << "\n" << r.output;
        EXPECT_NE(r.output.find("sage: "), std::string::npos) << program << "\n" << r.output;
    }
}

// A board on a bench supply has no window and no power-off: its --help offers no window options and says
// how its runs end.
TEST(Programs, HelpOffersOnlyWhatTheBoardHas) {
    std::istringstream list(PROGRAMS);
    std::string t60, rfprobe;
    std::getline(list, t60, '|');
    std::getline(list, rfprobe, '|');
    const auto remote = runProgram(t60, {"--help"});
    EXPECT_NE(remote.output.find("--window"), std::string::npos) << remote.output;
    EXPECT_NE(remote.output.find("until the unit powers off for good"), std::string::npos) << remote.output;
    const auto radio = runProgram(rfprobe, {"--help"});
    for (const char* option : {"--window", "--scale", "--mute"})
        EXPECT_EQ(radio.output.find(option), std::string::npos) << option << "\n" << radio.output;
    EXPECT_NE(radio.output.find("the bench supply keeps the board on"), std::string::npos) << radio.output;
}

}  // namespace
