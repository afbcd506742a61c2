// The remote's host program with its NOR flash image: a missing image is created erased, the start-up reports
// the flash and the record before the reset cause, a saved record brings the unit back in its mode, and an
// image of the wrong size is refused without being touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chip_test_util.h"
#include "vdev/nor_flash.h"

namespace {

using storage_test::tempPath;
using vdev::NorFlash;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class App : public ::testing::Test {
  protected:
    void TearDown() override {
        for (const auto& p : {nor, serial, rf, log, err}) ::unlink(p.c_str());
    }
    // Runs the program headless; returns its exit status.
    int run(const std::string& args) {
        const std::string cmd = std::string(T60_APP_PATH) + " " + args + " --serial-log " + serial +
                                " --rf-log " + rf + " --board-log " + log + " > /dev/null 2> " + err;
        const int st = std::system(cmd.c_str());
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

    std::string nor = tempPath("app_nor.bin");
    std::string serial = tempPath("app_serial.bin");
    std::string rf = tempPath("app_rf.txt");
    std::string log = tempPath("app_board.txt");
    std::string err = tempPath("app_stderr.txt");
};

TEST_F(App, MissingImageIsCreatedErasedAndTheStartReportsComeBeforeTheResetCause) {
    ASSERT_EQ(run("--nor " + nor + " --until 3.5"),
              0);  // the panel's set-up takes 1.2 s before the tasks run
    const std::string image = readFile(nor);
    ASSERT_EQ(image.size(), NorFlash::kSize) << "the program made no image of --nor";
    EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](char c) { return c == '\xFF'; }));

    const auto& id = NorFlash::kJedecId;
    std::string expected = "Flash Test Data:";
    expected += {char(id[2]), char(id[1]), char(id[0]), '\0'};
    expected += "\r\n\nLoad paremeter Test Data:" + std::string(256, '\xFF') + "\r\n";
    expected += "\nFlash page 1 Test Data:" + std::string(256, '\xFF') + "\r\n";
    const std::string out = readFile(serial);
    ASSERT_GE(out.size(), expected.size());
    EXPECT_EQ(out.substr(0, expected.size()), expected);
    const auto resetCause = out.find("Reset");
    ASSERT_NE(resetCause, std::string::npos);
    EXPECT_GT(resetCause, expected.size());
}

TEST_F(App, ARecordWrittenBeforehandIsRestoredAtStart) {
    // Switched off automatically in mode 5, by day.
    std::string image(NorFlash::kSize, '\xFF');
    const std::vector<unsigned char> head{5, 5, 3,  3,  0x5A, 0x5A, 0x5A, 0x5A, 9, 9,
                                          9, 9, 12, 12, 12,   12,   1,    1,    1, 1};
    std::copy(head.begin(), head.end(), image.begin() + 0x1FE000);
    const std::string marks = "\x55\x55\xAA\xAA\xFE\x7F\x5A\x5A";  // the record counts only with them
    image.replace(0x1FE000 + 40, marks.size(), marks);
    { std::ofstream(nor, std::ios::binary) << image; }
    ASSERT_EQ(run("--nor " + nor + " --until 3.5"),
              0);  // the panel's set-up takes 1.2 s before the tasks run
    const std::string out = readFile(serial);
    EXPECT_NE(out.find("\nLoad paremeter Test Data:" + image.substr(0x1FE000, 256) + "\r\n"),
              std::string::npos);
    // Back in mode 5 at once: the light bar is told so in the first seconds.
    const std::string frames = readFile(rf);
    EXPECT_NE(
        frames.find("\"code\":5,\"mode\":4,\"name\":\"Single flash Alt. Left&Right Half.\",\"night\":false"),
        std::string::npos)
        << frames;
    EXPECT_EQ(readFile(nor), image);  // starting changes nothing in the flash
}

TEST_F(App, ImageOfTheWrongSizeIsAnErrorNamingItAndIsLeftAlone) {
    { std::ofstream(nor, std::ios::binary) << std::string(1000, 'x'); }
    EXPECT_NE(run("--nor " + nor + " --until 1"), 0);
    EXPECT_NE(readFile(err).find(nor), std::string::npos) << readFile(err);
    EXPECT_EQ(readFile(nor), std::string(1000, 'x'));
}

}  // namespace
