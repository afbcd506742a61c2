/*
 * Turns scenario text into steps sorted by time and hands them out one by one. Scenario::parse
 * lets the matching ScenarioWord append the steps of each line, then marks them with the line
 * number and, for an every line, with a period and a count. ScenarioPlayer merges two sources: a
 * cursor over the one-off steps and a queue holding the next due time of each repeating step.
 * nextAt() tells when the next step is due, and take() returns it and queues its next repetition.
 */
#include "vboard/scenario.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace vboard {

namespace {

// The shortest period of a repeating line.
constexpr double kShortestPeriod = 0.001;

// A time in seconds, or "+<seconds>" after `base`.
bool parseTime(const std::string& text, double base, double& out) {
    const bool relative = !text.empty() && text[0] == '+';
    if (!parseSeconds(relative ? text.substr(1) : text, out)) return false;
    if (relative) out += base;
    return true;
}

}  // namespace

std::optional<Scenario> Scenario::parse(const std::string& text, const std::string& fileName,
                                        const std::vector<ScenarioWord>& words, std::string& error) {
    Scenario sc;
    std::istringstream in(text);
    std::string rawLine;
    int lineNo = 0;
    double previous = 0;
    auto fail = [&](const std::string& what) {
        error = fileName + ":" + std::to_string(lineNo) + ": " + what;
        return std::nullopt;
    };
    while (std::getline(in, rawLine)) {
        ++lineNo;
        std::istringstream line(rawLine.substr(0, rawLine.find('#')));
        std::vector<std::string> w;
        for (std::string word; line >> word;) w.push_back(word);
        if (w.empty()) continue;

        double seconds = 0;
        if (!parseTime(w[0], previous, seconds))
            return fail("expected a time in seconds, got '" + w[0] + "'");
        if (seconds > kMaxSeconds) return fail("'" + w[0] + "' is later than a run can reach");
        // A + time on the next line counts from this line's own time, not from its repeats: after
        // "10 every 2 ...", +1 means 11.
        previous = seconds;
        if (w.size() < 2) return fail("expected a command after the time");

        // "every <interval> [until <time>]" before the command.
        std::size_t at = 1;
        double period = 0, until = kMaxSeconds;
        const bool repeats = w[1] == "every";
        if (repeats) {
            if (w.size() < 3 || !parseSeconds(w[2], period) || period < kShortestPeriod)
                return fail("every takes a period in seconds (at least 0.001), then the command");
            at = 3;
            if (w.size() > at && w[at] == "until") {
                if (w.size() < at + 2 || !parseTime(w[at + 1], seconds, until) || until > kMaxSeconds)
                    return fail("until takes a time in seconds");
                if (until < seconds) return fail("until " + w[at + 1] + " is before the line's time");
                at += 2;
            }
            if (w.size() <= at) return fail("expected a command after every " + w[2]);
        }

        auto word = std::find_if(words.begin(), words.end(),
                                 [&](const ScenarioWord& sw) { return sw.word == w[at]; });
        if (word == words.end()) return fail("unknown command '" + w[at] + "'");
        const std::size_t first = sc.steps.size();
        const std::string what =
            word->parse(std::vector<std::string>(w.begin() + static_cast<long>(at) + 1, w.end()),
                        vmcu::seconds(seconds), sc.steps);
        if (!what.empty()) return fail(what);
        for (std::size_t i = first; i < sc.steps.size(); ++i) sc.steps[i].line = lineNo;
        if (repeats) {
            const vmcu::Ticks start = vmcu::seconds(seconds), every = vmcu::seconds(period);
            vmcu::Ticks last = start;
            for (std::size_t i = first; i < sc.steps.size(); ++i) last = std::max(last, sc.steps[i].at);
            // One round must end before the next begins: with a period of 3 s, a command whose
            // last step comes 3 s after the line's time is refused.
            if (last - start >= every)
                return fail("the " + w[at] + " lasts " + std::to_string(vmcu::toSeconds(last - start)) +
                            " s, as long as its period or longer");
            // The first play counts too: from 10 s every 2 s until 16 s gives 6 / 2 + 1 = 4 plays.
            // The 1e-9 helps quotients that rounding leaves just under a whole number, such as 0.3
            // / 0.1, which floor would cut to 2.
            const std::uint64_t times =
                until >= kMaxSeconds
                    ? kForever
                    : static_cast<std::uint64_t>(std::floor((until - seconds) / period + 1e-9)) + 1;
            for (std::size_t i = first; i < sc.steps.size(); ++i) {
                sc.steps[i].every = every;
                sc.steps[i].times = times;
            }
        }
    }
    // Lines may stand in any time order, but the player's cursor needs ascending times. The stable
    // sort keeps steps of equal time in file order.
    std::stable_sort(sc.steps.begin(), sc.steps.end(),
                     [](const Step& a, const Step& b) { return a.at < b.at; });
    return sc;
}

ScenarioPlayer::ScenarioPlayer(const Scenario& scenario) : steps_(scenario.steps) {
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        const Step& s = steps_[i];
        if (s.every == 0 || s.times == 0) continue;
        repeats_.push({s.at, s.line, i, 0});
        if (s.times == kForever) ++endless_;
        longestPeriod_ = std::max(longestPeriod_, s.every);
    }
    skipRepeating();
}

// Keeps once_ on a step without a period, or at the end, so that nextAt() and take() can use
// steps_[once_] without checking its kind.
void ScenarioPlayer::skipRepeating() {
    while (once_ < steps_.size() && steps_[once_].every != 0) ++once_;
}

vmcu::Ticks ScenarioPlayer::nextAt() const {
    vmcu::Ticks at = once_ < steps_.size() ? steps_[once_].at : vmcu::kNever;
    if (!repeats_.empty()) at = std::min(at, repeats_.top().at);
    return at;
}

// Call this only while nextAt() is not kNever; with nothing left, the one-off branch would read
// past the end of steps_.
const Step& ScenarioPlayer::take() {
    ++taken_;
    if (!repeats_.empty()) {
        const Due due = repeats_.top();
        const bool onceFirst =
            once_ < steps_.size() && due > Due{steps_[once_].at, steps_[once_].line, once_, 0};
        if (!onceFirst) {
            repeats_.pop();
            const Step& s = steps_[due.index];
            const vmcu::Ticks next = due.at + s.every;
            // Repetitions count from 0, so a count of 4 ends after repetition 3. An endless step
            // drops out once its next time passes kMaxSeconds, and endless_ must fall with it to
            // keep matching the queue.
            if (due.repetition + 1 < s.times && next <= vmcu::seconds(kMaxSeconds))
                repeats_.push({next, due.line, due.index, due.repetition + 1});
            else if (s.times == kForever)
                --endless_;
            return s;
        }
    }
    const Step& s = steps_[once_++];
    skipRepeating();
    return s;
}

// Finite repeats still queued make the queue larger than endless_, so equality means that only
// endless ones remain. An empty queue gives false.
bool ScenarioPlayer::onlyEndlessRepeatsLeft() const {
    return once_ >= steps_.size() && !repeats_.empty() && endless_ == repeats_.size();
}

}  // namespace vboard
