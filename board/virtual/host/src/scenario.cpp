#include "vboard/scenario.h"

#include <algorithm>
#include <sstream>

namespace vboard {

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

        const bool relative = w[0][0] == '+';
        double seconds = 0;
        if (!parseSeconds(relative ? w[0].substr(1) : w[0], seconds))
            return fail("expected a time in seconds, got '" + w[0] + "'");
        if (relative) seconds += previous;
        if (seconds > kMaxSeconds) return fail("'" + w[0] + "' is later than a run can reach");
        previous = seconds;
        if (w.size() < 2) return fail("expected a command after the time");

        auto word =
            std::find_if(words.begin(), words.end(), [&](const ScenarioWord& sw) { return sw.word == w[1]; });
        if (word == words.end()) return fail("unknown command '" + w[1] + "'");
        const std::size_t first = sc.steps.size();
        const std::string what =
            word->parse(std::vector<std::string>(w.begin() + 2, w.end()), vmcu::seconds(seconds), sc.steps);
        if (!what.empty()) return fail(what);
        for (std::size_t i = first; i < sc.steps.size(); ++i) sc.steps[i].line = lineNo;
    }
    std::stable_sort(sc.steps.begin(), sc.steps.end(),
                     [](const Step& a, const Step& b) { return a.at < b.at; });
    return sc;
}

}  // namespace vboard
