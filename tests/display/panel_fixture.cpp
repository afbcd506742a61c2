/*
 * Powers the virtual board, runs a test's code on it after clock setup, and searches the board
 * log.
 */
#include "panel_fixture.h"

#include "Clock.h"

namespace display_test {

// Members initialise in declaration order, so board exists before these two use it.
PanelTest::PanelTest() : panel(board.lcd), bench_(board) {}

void PanelTest::runFirmware(const std::function<void()>& body) {
    board.setKey(vboard::t60::Key::Power, true);  // keeps the supply on
    bench_.powerUp();
    panel.recordCommands(true);
    bench_.run([&body] {
        HSI_Init(16, 200, 2, 7);
        body();
    });
}

// Counts matching lines, not occurrences: a line holding part twice adds one.
int PanelTest::loggedCount(const std::string& part) const {
    int n = 0;
    for (const auto& line : boardLog())
        if (line.find(part) != std::string::npos) ++n;
    return n;
}

}  // namespace display_test
