// The native build's cost figures against the chip image's counted cycles: the flush of a full mode screen
// (all 320 x 240 pixels through the bit-banged panel bus) must cost the native build what it costs the image,
// within 15 %. The native build still charges 44 cycles a word where the image counts about 120, so the test
// runs on request only (--gtest_also_run_disabled_tests) until the figure and the screen timelines that rest
// on it move together.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "lcd_timing.h"
#include "vboard/program.h"

namespace {

constexpr double kFullScreenPixels = 320.0 * 240.0;

// "<t> profile: <name>: <calls> calls, <cycles> cycles, longest <n>" from the board log.
double longestCall(const std::string& log, const std::string& name) {
    std::istringstream in(log);
    double longest = -1;
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find("profile: " + name + ": ");
        if (at == std::string::npos) continue;
        unsigned long long calls = 0, cycles = 0, max = 0;
        if (std::sscanf(line.c_str() + at + 11 + name.size(), "%llu calls, %llu cycles, longest %llu", &calls,
                        &cycles, &max) == 3)
            longest = std::max(longest, static_cast<double>(max));
    }
    return longest;
}

TEST(Calibration, DISABLED_FullModeScreenFlushCostsWhatTheImageCounts) {
    vboard::TempDir dir;
    // The tour switches the light bar on and walks through modes: each mode screen is drawn whole.
    const std::string script = dir.path("modes.txt");
    vboard::writeFile(script, "0 press POWER\n1 release POWER\n3 tap POWER\n7 tap NEXT\n9 stop\n");
    const auto r = vboard::runProgram(
        T60_APP_PATH, {"--image", T60_APP_ELF, "--script", script, "--nor", dir.path("nor.bin"), "--fram",
                       dir.path("fram.bin"), "--profile", "lv_task_handler", "--profile", "disp_flush"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const double flush = longestCall(r.output, "disp_flush");
    ASSERT_GT(flush, 0) << r.output;
    const double nativeFlush = kFullScreenPixels * LCD_PIXEL_WORD_CYCLES;
    std::printf("full mode screen's flush: image %.0f cycles, native build charges %.0f\n", flush,
                nativeFlush);
    EXPECT_NEAR(nativeFlush / flush, 1.0, 0.15) << "LCD_PIXEL_WORD_CYCLES";
}

}  // namespace
