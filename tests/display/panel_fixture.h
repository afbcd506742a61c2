// The remote's board with its LCD panel, for tests of the panel driver: pieces of the firmware run on the
// virtual MCU in the test process, and the test reads what the panel latched and shows.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vboard/bench.h"
#include "vboard/t60.h"

namespace display_test {

class PanelTest : public ::testing::Test {
  protected:
    PanelTest();

    // Runs `body` as firmware at 100 MHz, the power key held, with the panel recording its commands.
    void runFirmware(const std::function<void()>& body);
    const std::vector<std::string>& boardLog() const { return bench_.log(); }
    int loggedCount(const std::string& part) const;

    vboard::t60::Board board;
    vdev::Ili9342Panel& panel;

  private:
    vboard::Bench bench_;
};

}  // namespace display_test
