// A scenario: timed inputs to the board, one per line, as a tester writes them.
//
//   <seconds> <word> <arguments...>
//   <seconds> every <interval> [until <seconds>] <word> <arguments...>
//
// Seconds are virtual seconds since the first power-up; "+<seconds>" is relative to the line before. '#'
// starts a comment. The words are the board's and the runner's (ScenarioWord). A line with "every" comes
// again every <interval> seconds from its time on, up to and including <seconds> after "until" (absolute, or
// "+<seconds>" from the line's time), or to the end of the run.
#pragma once
#include <cstdint>
#include <optional>
#include <queue>
#include <string>
#include <vector>

#include "vboard/board.h"

namespace vboard {

struct Scenario {
    std::vector<Step> steps;  // sorted by time, stable; a repeating line's steps at their first time

    // Parses a scenario text with the given words; on error returns nothing and sets `error` to
    // "<file>:<line>: <what>".
    static std::optional<Scenario> parse(const std::string& text, const std::string& fileName,
                                         const std::vector<ScenarioWord>& words, std::string& error);
};

// A repeating line's count for "to the end of the run".
inline constexpr std::uint64_t kForever = ~std::uint64_t{0};

// Plays a scenario's steps in time order, a repeating line's once per period. Steps due at the same moment
// come in the order of their lines.
class ScenarioPlayer {
  public:
    explicit ScenarioPlayer(const Scenario& scenario);

    // When the next step is due; vmcu::kNever when none is left.
    vmcu::Ticks nextAt() const;
    // The next step (only while nextAt() is not kNever); the player moves past it.
    const Step& take();
    // Steps taken so far, each repetition counted.
    std::uint64_t taken() const { return taken_; }
    // Nothing is left but lines that repeat to the end of the run.
    bool onlyEndlessRepeatsLeft() const;
    // The longest period of the repeating lines (0: none).
    vmcu::Ticks longestPeriod() const { return longestPeriod_; }

  private:
    struct Due {
        vmcu::Ticks at;
        int line;
        std::size_t index;
        std::uint64_t repetition;
        bool operator>(const Due& o) const {
            if (at != o.at) return at > o.at;
            if (line != o.line) return line > o.line;
            return index > o.index;
        }
    };
    void skipRepeating();
    const std::vector<Step>& steps_;
    std::size_t once_ = 0;  // the next step that does not repeat
    std::priority_queue<Due, std::vector<Due>, std::greater<Due>> repeats_;
    std::uint64_t taken_ = 0;
    std::size_t endless_ = 0;  // repeating lines in the queue that go on for ever
    vmcu::Ticks longestPeriod_ = 0;
};

}  // namespace vboard
