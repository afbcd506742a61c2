// The light bar at the other end of the remote's link: the lamps of each mode over its cycle, and what it
// makes of the frames it hears (a new mode starts its pattern, the repeats of a transmission do not, the
// off codes put it out, frames sent without the transmitter's supply never reach it), kept across the
// remote's boots.
#include "vdev/light_bar.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using vdev::LightBar;
using vmcu::kTicksPerMs;

constexpr std::uint32_t kAll = 0x3FFFF;

vmcu::Ticks ms(int n) {
    return static_cast<vmcu::Ticks>(n) * kTicksPerMs;
}

vdev::RfFrame frame(std::uint8_t codeByte, int endMs, bool powered = true) {
    vdev::RfFrame f;
    f.bytes = {0x12, 0x34, 0x56, codeByte};
    f.end = ms(endMs);
    f.start = f.end - ms(48);
    f.powered = powered;
    return f;
}

TEST(LightBar, EachModeLightsItsLampsOverItsCycle) {
    const struct {
        std::uint8_t code;
        int at;  // ms since the pattern began
        std::uint32_t lit;
    } table[] = {
        {1, 0, kAll},      {1, 199, kAll},     {1, 200, 0},        {1, 420, kAll},  // cycle 400 + 20
        {3, 450, kAll},    {3, 650, 0},        {3, 1610, 0},       {3, 1620, kAll},   {5, 100, 0x3C01F},
        {5, 500, 0x03FE0}, {5, 700, 0},        {6, 0, 0x1},        {6, 299, 0x1},     {6, 300, 0x3},
        {6, 5100, kAll},   {6, 5419, kAll},    {6, 5420, 0x1},     {7, 300, 0x20001}, {9, 3400, kAll},
        {10, 100, 0x1},    {10, 205, 0},       {10, 420, 0x1F800}, {10, 1270, 0x2},   {11, 0, kAll},
        {11, 210, kAll},   {11, 100000, kAll}, {12, 5, 0x20703},   {13, 0, 0x30},     {13, 200, 0x78},
        {13, 800, 0x3FF},  {14, 0, 1u << 9},   {14, 1800, 0x3FF},  {15, 200, 0x3},    {16, 0, kAll},
        {16, 300, 0},      {16, 1600, kAll},   {16, 4500, kAll},   {16, 4700, 0},     {17, 0, 0},
        {85, 0, 0},
    };
    for (const auto& row : table)
        EXPECT_EQ(LightBar::pattern(row.code, ms(row.at)), row.lit)
            << "code " << int(row.code) << " at " << row.at << " ms";
}

TEST(LightBar, FollowsTheFramesItHears) {
    LightBar bar;
    EXPECT_FALSE(bar.on());
    EXPECT_EQ(bar.lit(ms(1000)), 0u);

    bar.receive(frame(0x86, 1000));  // mode 5 by night: pattern 6 starts at the frame's end
    EXPECT_TRUE(bar.on());
    EXPECT_TRUE(bar.night());
    EXPECT_EQ(bar.modeByte(), 0x86);
    EXPECT_EQ(bar.lit(ms(1000)), 0x1u);
    EXPECT_EQ(bar.lit(ms(1300)), 0x3u);
    bar.receive(frame(0x86, 1061));  // a repeat of the same transmission: the run goes on
    EXPECT_EQ(bar.lit(ms(1600)), 0x7u);
    bar.receive(frame(0x06, 1700));  // by day now: starts again
    EXPECT_FALSE(bar.night());
    EXPECT_EQ(bar.lit(ms(1700)), 0x1u);

    bar.receive(frame(85, 2000));  // power-on: changes nothing
    EXPECT_TRUE(bar.on());
    bar.receive(frame(0x0B, 2500, false));  // sent without the transmitter's supply: never heard
    EXPECT_EQ(bar.modeByte(), 0x06);

    for (std::uint8_t off : {17, 18, 170}) {
        bar.receive(frame(0x0B, 3000));
        EXPECT_EQ(bar.lit(ms(3100)), kAll);
        bar.receive(frame(off, 3500));
        EXPECT_FALSE(bar.on()) << int(off);
        EXPECT_EQ(bar.lit(ms(3600)), 0u) << int(off);
    }
}

TEST(LightBar, KeepsItsModeAcrossTheRemotesBoots) {
    LightBar bar;
    const pid_t boot = fork();
    if (boot == 0) {
        bar.receive(frame(0x0C, 500));  // cruise 2, heard in a boot
        _exit(0);
    }
    int status = 0;
    waitpid(boot, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(bar.on());
    EXPECT_EQ(bar.lit(ms(9000)), 0x20703u);
}

}  // namespace
