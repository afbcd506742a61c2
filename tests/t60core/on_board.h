// Pieces of the remote's firmware booted on the remote's board in the test process, without the kernel. The
// charger is connected, so the unit keeps its power whatever the firmware does with its latch.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "vboard/bench.h"
#include "vboard/t60.h"

namespace t60_test {

class OnBoard {
  public:
    OnBoard() { board.setCharger(true); }
    // Runs `body` as the firmware of one boot that starts with the given RCC reset flags; returns why it
    // ended (FirmwareExited when `body` returned).
    vmcu::StopReason boot(const std::function<void()>& body, std::uint32_t resetFlags = 0) {
        vmcu::BootConfig config;
        config.resetFlags = resetFlags;
        return bench.boot(body, config);
    }

    vboard::t60::Board board;
    vboard::Bench bench{board};
};

class OnBoardTest : public ::testing::Test, public OnBoard {};
template <typename Param>
class OnBoardTestP : public ::testing::TestWithParam<Param>, public OnBoard {};

}  // namespace t60_test
