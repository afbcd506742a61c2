// A scenario: timed inputs to the board, one per line, as a tester writes them.
//
//   <seconds> <word> <arguments...>
//
// Seconds are virtual seconds since the first power-up; "+<seconds>" is relative to the line before. '#'
// starts a comment. The words are the board's and the runner's (ScenarioWord).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "vboard/board.h"

namespace vboard {

struct Scenario {
    std::vector<Step> steps;  // sorted by time, stable

    // Parses a scenario text with the given words; on error returns nothing and sets `error` to
    // "<file>:<line>: <what>".
    static std::optional<Scenario> parse(const std::string& text, const std::string& fileName,
                                         const std::vector<ScenarioWord>& words, std::string& error);
};

}  // namespace vboard
