// rtl_433, the common receiver of 433 MHz devices, decodes the remote's transmission from the recorded
// pulses: 500 us pulses for a 0 bit and 1000 us pulses for a 1 bit (inverted pulse-width coding), least
// significant bit first, a long gap between frames.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "vboard/program.h"

namespace {

using vboard::readFile;
using vboard::runProgram;
using vboard::TempDir;

TEST(Rtl433, DecodesThePowerOnFrameFromThePulseFile) {
    TempDir dir;
    auto fw =
        runProgram(FIRMWARE_PROGRAM, {"--until", "7", "--quiet", "--uid", "0102030405060708090A0B0C",
                                      "--rf-pulses", dir.path("rf.ook"), "--rf-log", dir.path("rf.jsonl")});
    ASSERT_EQ(fw.exitCode, 0) << fw.output;

    // The board's own receiver: five identical power-on frames (code 85).
    std::string log = readFile(dir.path("rf.jsonl"));
    std::regex frame(R"re("bytes":"([0-9A-F]{8})")re");
    std::vector<std::string> frames;
    for (std::sregex_iterator it(log.begin(), log.end(), frame), end; it != end; ++it)
        frames.push_back((*it)[1]);
    ASSERT_EQ(frames.size(), 5u) << log;
    // Identity: 01^02^03^04, 05^06^07^08, 09^0A^0B^0C; code 0x55.
    EXPECT_EQ(frames[0], "040C0455");

    auto rtl =
        runProgram(RTL_433, {"-r", dir.path("rf.ook"), "-F", "json", "-X",
                             "n=T60,m=OOK_PWM,s=500,l=1000,r=8000,g=2000,t=200,bits>=32,invert,reflect"});
    ASSERT_EQ(rtl.exitCode, 0) << rtl.output;
    std::regex row(R"re("len" : 3[23], "data" : "([0-9a-f]{8}))re");
    int decoded = 0;
    for (std::sregex_iterator it(rtl.output.begin(), rtl.output.end(), row), end; it != end; ++it) {
        EXPECT_EQ((*it)[1], "040c0455");
        ++decoded;
    }
    EXPECT_EQ(decoded, 5) << rtl.output;
}

}  // namespace
