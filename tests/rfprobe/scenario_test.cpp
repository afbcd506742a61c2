// The radio demonstration as a user runs it: the host program on the virtual board with a scenario of packets
// from the air, observed on its console, in the board log and in the radio log.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "vboard/program.h"

namespace {

using vboard::readFile;

// Tests compare the whole console with this text, so one extra or missing character fails them.
// The mix of \n and \r\n is part of what is checked.
const std::string kStartUp = "R_BB_cal_data: 0a 6d 67 9c 46\nenter to recv\nHello World!\r\n";
// The five lines of one received packet, the payload "ABCDEFGH".
const std::string kPacketLines =
    "status:40  rfMode:2\nRX_DR_FLAG\nRX_STA_SECCESS\r\nrf get Packet:ABCDEFGH\r\nenter to recv\n";

// One run of the host program, as runProbe collects it after the program has ended.
struct ProbeRun {
    int exitCode = -1;
    std::string output;  // the program's own standard output and error
    std::string console;
    std::string boardLog;
    std::string radioLog;
};

// Runs `program` in its own temporary directory, with `scenario` as its script. The caller's
// `args` come first and the fixed options are appended to this function's own copy. The logs are
// read while the return value is built, which is before `dir` is destroyed.
ProbeRun runProbe(const std::string& program, const std::string& scenario,
                  std::vector<std::string> args = {}) {
    vboard::TempDir dir;
    vboard::writeFile(dir.path("scenario.txt"), scenario);
    args.insert(args.end(),
                {"--quiet", "--script", dir.path("scenario.txt"), "--serial-log", dir.path("serial.bin"),
                 "--board-log", dir.path("board.log"), "--radio-log", dir.path("radio.jsonl")});
    const auto result = vboard::runProgram(program, args);
    return {result.exitCode, result.output, readFile(dir.path("serial.bin")), readFile(dir.path("board.log")),
            readFile(dir.path("radio.jsonl"))};
}

// Splits at \n. A newline at the end adds no empty element and an empty text gives an empty
// vector, so the size is the number of records in a log.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The exact console match is what proves the silence. That the radio listens does not show on the
// console, so it is looked up in the board log.
TEST(RfProbe, StartsListeningAndThenSaysNothing) {
    const ProbeRun run = runProbe(RFPROBE_PATH, "4 stop\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.console, kStartUp);
    EXPECT_NE(run.boardLog.find("radio: receive on channel 0"), std::string::npos) << run.boardLog;
    EXPECT_EQ(run.radioLog, "");
}

// The same eight bytes, 41 to 48 for "ABCDEFGH", are written once with spaces on the default
// channel and once run together with the channel named. Both must print the same five lines.
TEST(RfProbe, PrintsEveryPacketItHears) {
    const ProbeRun run = runProbe(RFPROBE_PATH,
                                  "2 radio 41 42 43 44 45 46 47 48\n"
                                  "+0.5 radio 4142434445464748 channel 0\n"
                                  "+0.5 stop\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.console, kStartUp + kPacketLines + kPacketLines);
}

// Each case spoils one property of a packet that would be heard: its moment (0.5, before the radio
// is powered up), its channel, its address, or its length (4 bytes where the pipe takes 8).
// Checking the reason in the board log shows that the packet was dropped for that property, not
// that it never arrived.
TEST(RfProbe, PrintsNothingForPacketsItCannotHear) {
    const struct {
        const char* line;
        const char* why;  // in the board log
    } cases[] = {
        {"0.5 radio 4142434445464748", "dropped: not listening (power down)"},
        {"2 radio 4142434445464748 channel 7", "dropped: listening on channel 0"},
        {"2 radio 4142434445464748 address e7e7e7e7e7", "dropped: no pipe has this address"},
        {"2 radio 41424344", "dropped: pipe 0 takes 8 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The stop at 3 comes after every case's packet, at 0.5 or 2, which leaves time for a
        // wrong print to show up.
        const ProbeRun run = runProbe(RFPROBE_PATH, std::string(c.line) + "\n3 stop\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.console, kStartUp);
        EXPECT_NE(run.boardLog.find(c.why), std::string::npos) << run.boardLog;
    }
}

// The expected text is tied to the example file: exactly two packets heard, with these 8-character
// payloads in this order. Changing the packets heard there means changing them here.
TEST(RfProbe, RunsTheExampleScenario) {
    const ProbeRun run = runProbe(RFPROBE_PATH, readFile(RADIO_SCENARIO_PATH));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string heard = "status:40  rfMode:2\nRX_DR_FLAG\nRX_STA_SECCESS\r\nrf get Packet:";
    EXPECT_EQ(run.console,
              kStartUp + heard + "Hello !!\r\nenter to recv\n" + heard + "12345678\r\nenter to recv\n");
}

// The mismatch is reported but does not end the start-up: the error line comes between the
// read-back and the usual prompts, and the program still exits with 0.
TEST(RfProbe, CalibrationMismatchPrintsTheReadBackAndTheError) {
    const ProbeRun run = runProbe(RFPROBE_PATH, "2 stop\n", {"--radio-cal-mismatch"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.console,
              "R_BB_cal_data: 00 00 00 00 00\nBB_cal_data error\nenter to recv\nHello World!\r\n");
}

// The lines hold, in order, a digit that is not hexadecimal, an odd number of digits, no payload,
// a channel of 200, and an address of two bytes where the others here have five. The comment put
// in front makes the bad line number 2, so the message must count comment lines too. The empty
// console shows that the firmware printed nothing.
TEST(RfProbe, ABadRadioLineIsAnErrorBeforeAnythingRuns) {
    for (const char* line :
         {"1 radio 4G", "1 radio 414", "1 radio", "1 radio 41 channel 200", "1 radio 41 address 0102"}) {
        SCOPED_TRACE(line);
        const ProbeRun run = runProbe(RFPROBE_PATH, std::string("# packets\n") + line + "\n");
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.output.find("scenario.txt:2:"), std::string::npos) << run.output;
        EXPECT_EQ(run.console, "");
    }
}

// The test build that starts as if a transmission had just completed: the demonstration then sends "hello"
// about once a second, each time back in receive mode after the chip reports it sent.
TEST(RfProbe, TransmissionsAppearOnTheRadioLog) {
    const ProbeRun run = runProbe(RFPROBE_HOOKS_PATH, "3.5 stop\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string sent =
        "send data:hello\nstatus:20  rfMode:1\nTX_DS_FLAG\nTX_STA_SECCESS\r\nenter to recv\n";
    // The start-up text differs from kStartUp: the callback's early "transmitted" prints its two
    // lines ahead of the normal prompts. Two full sends then fit in before the stop at 3.5.
    EXPECT_EQ(
        run.console,
        "R_BB_cal_data: 0a 6d 67 9c 46\nTX_STA_SECCESS\r\nenter to recv\nenter to recv\nHello World!\r\n" +
            sent + sent);
    const auto packets = lines(run.radioLog);
    ASSERT_EQ(packets.size(), 2u) << run.radioLog;
    for (const auto& p : packets) {
        // "hello" is 68656c6c6f, and three zero bytes fill it up to the 8-byte payload.
        EXPECT_NE(p.find("\"channel\":0,\"address\":\"cccccccccc\",\"payload\":\"68656c6c6f000000\"}"),
                  std::string::npos)
            << p;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The time itself is left open.
        EXPECT_EQ(p.rfind("{\"t\":", 0), 0u) << p;
    }
}

}  // namespace
