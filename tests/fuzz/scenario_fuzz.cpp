// Scenario text as a tester (or a broken editor) writes it, parsed with the T60 board's words and the
// runner's: any text gives either steps in time order or an error naming the file and the line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vboard/runner.h"
#include "vboard/scenario.h"
#include "vboard/t60.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vboard::t60::Board board;
    static vboard::Runner runner(board, vboard::Firmware{});
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto scenario = vboard::Scenario::parse(text, "fuzz.txt", runner.scenarioWords(), error);
    if (!scenario) {
        if (error.rfind("fuzz.txt:", 0) != 0) std::abort();  // an error always names the file and line
        return 0;
    }
    for (std::size_t i = 1; i < scenario->steps.size(); ++i)
        if (scenario->steps[i].at < scenario->steps[i - 1].at) std::abort();
    return 0;
}
