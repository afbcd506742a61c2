/*
 * Attaches and detaches the board's parts, registers file options, and holds the parsers and
 * scenario words that boards share. A scenario word checks its arguments when the line is read and
 * appends a Step with the time, a callback holding the parsed value and the text that describes
 * it. Setters and words return an error text, empty for success.
 */
#include "vboard/board.h"

#include <cmath>
#include <cstdlib>

namespace vboard {

void Board::attach() {
    for (const auto& p : parts_) p->attach();
    attached_ = true;
}

// Goes in reverse order, so a part is detached before those attached ahead of it. Without an
// attach before it, this does nothing.
void Board::detach() {
    if (!attached_) return;
    for (auto p = parts_.rbegin(); p != parts_.rend(); ++p) (*p)->detach();
    attached_ = false;
}

// The setter and fileOptions_ both refer to `into`, which must outlive the board's use of them.
void Board::addFileOption(const std::string& name, const std::string& help, std::string& into) {
    addOption({name, "FILE", help, [&into](const std::string& v) {
                   into = v;
                   return std::string{};
               }});
    fileOptions_.push_back({name, &into});
}

// The whole text must be a finite number: "1.5" passes, while "1.5s", "inf" and an empty text
// fail. `out` may be overwritten even on failure.
bool parseNumber(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

bool parseSeconds(const std::string& text, double& out) {
    return parseNumber(text, out) && out >= 0 && out <= kMaxSeconds;
}

bool parseOnOff(const std::vector<std::string>& args, bool& out) {
    if (args.size() != 1 || (args[0] != "on" && args[0] != "off")) return false;
    out = args[0] == "on";
    return true;
}

ScenarioWord onOffWord(const std::string& word, const std::string& help, std::function<void(bool)> set,
                       const std::string& onText, const std::string& offText) {
    // Captures by copy, because the word is used after this call's arguments are gone.
    return {word, "on|off", help,
            [=](const std::vector<std::string>& args, vmcu::Ticks at, std::vector<Step>& out) {
                bool on = false;
                if (!parseOnOff(args, on)) return word + " takes on or off";
                const std::string& text = on ? onText : offText;
                out.push_back({at, 0, [set, on] { set(on); }, text.empty() ? word + " " + args[0] : text});
                return std::string();
            }};
}

ScenarioWord numberWord(const std::string& word, const std::string& syntax, const std::string& help,
                        double min, double max, const std::string& range, std::function<void(double)> set,
                        const std::string& unit) {
    return {word, syntax, help,
            [=](const std::vector<std::string>& args, vmcu::Ticks at, std::vector<Step>& out) {
                double value = 0;
                // Both bounds are allowed values.
                if (args.size() != 1 || !parseNumber(args[0], value) || value < min || value > max)
                    return word + " takes " + range;
                // Shows the argument as typed: the word "knob" with "3.50" and unit "V" reads
                // "knob 3.50 V".
                out.push_back({at, 0, [set, value] { set(value); },
                               word + " " + args[0] + (unit.empty() ? "" : " " + unit)});
                return std::string();
            }};
}

}  // namespace vboard
