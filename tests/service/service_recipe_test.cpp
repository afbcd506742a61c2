// A service session as the README gives it and as a technician meets its traps: the README's recipe run line
// by line (its board in the background on a pseudo-terminal, the tool's upload, verify and read-back, each
// exiting 0); an upload to a unit that nothing keeps on after its restart, told as such; and the tool waiting
// for a port that a board makes only later.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>

#include "pty_board.h"

namespace service_test {
namespace {

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
        text.replace(at, what.size(), with);
}

// The lines of the README's service recipe: the shell block after its marker.
std::vector<std::string> recipe() {
    const std::string readme = vboard::readFile(std::string(SOURCE_DIR) + "/README.md");
    const auto marker = readme.find("<!-- service recipe");
    if (marker == std::string::npos) return {};
    const auto start = readme.find("```sh\n", marker);
    const auto end = readme.find("```\n", start + 6);
    std::vector<std::string> lines;
    std::istringstream in(readme.substr(start + 6, end - start - 6));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(ServiceRecipe, TheReadmesRecipeRunsAsWritten) {
    if (!RECIPE_BUILD) GTEST_SKIP() << "the recipe runs the programs of build/host; this is another build";
    if (!std::filesystem::exists(T60_STM32_IMAGE)) GTEST_SKIP() << "no stm32 build: " << T60_STM32_IMAGE;
    const std::vector<std::string> lines = recipe();
    ASSERT_GE(lines.size(), 6u);
    // The image is built by the test command's stm32 build already; the terminal's link and the read-back go
    // to the test's own directory instead of /tmp, where a user's session may be running. The board runs at
    // the pace of the tests' uploads rather than the recipe's 20 (see kUploadSpeed): a test host is busier
    // than a technician's.
    vboard::TempDir dir;
    char uploadSpeed[32];
    std::snprintf(uploadSpeed, sizeof uploadSpeed, "--speed %g ", kUploadSpeed);
    std::string script = "set -e\ncd " + std::string(SOURCE_DIR) + "\n";
    for (std::string line : lines) {
        if (line.rfind("cmake ", 0) == 0) continue;
        replaceAll(line, "/tmp/t60", dir.path("t60"));
        replaceAll(line, "--speed 20 ", uploadSpeed);
        script += line + "\n";
    }
    EXPECT_NE(script.find(uploadSpeed), std::string::npos) << "the recipe's board is paced: " << script;
    vboard::writeFile(dir.path("recipe.sh"), script);
    const auto r = vboard::runProgram("/bin/bash", {dir.path("recipe.sh")});
    EXPECT_EQ(r.exitCode, 0) << script << r.output;
    EXPECT_NE(r.output.find("the unit restarted"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("area 1 holds the"), std::string::npos) << r.output;
    EXPECT_EQ(vboard::readFile(dir.path("t60-area1.bin")), vboard::readFile(T60_STM32_IMAGE).substr(0, 8192));
}

// A unit switched on with the power key and no charger takes the upload, restarts, and switches itself off at
// once: the tool says so in the words of the bench, and the board log tells the same.
TEST(ServiceTool, AnUploadToAUnitThatNothingKeepsOnSaysItFellSilent) {
    vboard::TempDir dir;
    vboard::writeFile(dir.path("board.txt"), "0 press POWER\n1 release POWER\n20 every 20 tap DAY\n");
    PtyBoard board(dir, kUploadSpeed, dir.path("board.txt"));
    ASSERT_TRUE(board.ready());
    vboard::writeFile(dir.path("image.bin"), std::string(3000, '\x5A'));
    const auto r = runTool({"--port", board.port(), "upload", dir.path("image.bin"), "--area", "2"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("the unit stored every packet of the image, then restarted and fell silent"),
              std::string::npos)
        << r.output;
    EXPECT_NE(
        r.output.find("it has most likely switched itself off after the restart, with nothing holding its "
                      "supply. Keep the charger connected"),
        std::string::npos)
        << r.output;
    const std::string log = board.stop();
    const auto reset = log.find("software reset");
    ASSERT_NE(reset, std::string::npos) << log;
    EXPECT_NE(
        log.find("the supply goes: neither the power key, a charger nor the MCU's latch holds it", reset),
        std::string::npos)
        << log;
    EXPECT_EQ(vboard::readFile(board.norImage()).substr(0x80000, 3000), std::string(3000, '\x5A'));
}

// --wait: the tool waits for the port to appear and the unit to answer; a port that never comes is an error
// once the time is up.
TEST(ServiceTool, WaitsForAPortToAppear) {
    vboard::TempDir dir;
    const std::string link = dir.path("t60");
    auto status = std::async(std::launch::async, [&] {
        return runTool({"--port", link, "--wait", "120", "nor", "status"});
    });
    PtyBoard board(dir, kPtySpeed);
    ASSERT_TRUE(board.ready());
    ASSERT_EQ(::symlink(board.port().c_str(), link.c_str()), 0);
    const auto r = status.get();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("status register 0x00 (ready)"), std::string::npos) << r.output;

    const auto none = runTool({"--port", dir.path("none"), "--wait", "0.2", "nor", "status"});
    EXPECT_EQ(none.exitCode, 1) << none.output;
    EXPECT_NE(none.output.find("no port " + dir.path("none") + " appeared within the time --wait gave"),
              std::string::npos)
        << none.output;
}

}  // namespace
}  // namespace service_test
