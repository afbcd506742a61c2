/*
 * Reads the scenario text into a time-ordered list of events and applies single events to the
 * board's input levels. Scenario::parse handles one line at a time: it strips the comment, splits
 * the words, resolves the time, then lets the command fill in an event; the first bad line
 * abandons the whole text. The session replays the resulting list through InputState::apply, both
 * to work out the levels at the start of a boot and to change them while it runs.
 */
#include "scenario.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

namespace vboard {

namespace {

// Indexed by the value of Key, so the order must be that of the enum; keyName and parseKey both
// depend on it.
constexpr const char* kKeyNames[kKeyCount] = {"SOS",  "CRUISE", "DIY1",  "DAY",  "NEXT",
                                              "DIY2", "BACK",   "NIGHT", "DIY3", "POWER"};

// The whole word must be a number: "1.5s" fails because strtod stops at the "s", and "inf" and
// "nan" fail the isfinite test. `out` may have been overwritten even when the result is false.
bool parseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

// The words are joined before being split into pairs, so blanks may fall anywhere: "A BC D"
// becomes "ABCD" and yields 0xAB, 0xCD. No digits or an odd number of them is an error. On a bad
// pair, `out` keeps the bytes before it, and the caller discards the event.
bool parseHexBytes(const std::vector<std::string>& words, std::size_t from, std::vector<std::uint8_t>& out) {
    std::string digits;
    for (std::size_t i = from; i < words.size(); ++i) digits += words[i];
    if (digits.empty() || digits.size() % 2) return false;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(digits[i])) ||
            !std::isxdigit(static_cast<unsigned char>(digits[i + 1])))
            return false;
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return true;
}

}  // namespace

const char* keyName(Key k) {
    return kKeyNames[static_cast<int>(k)];
}

// Case doesn't matter: the name is raised to upper case to match the table, so "diy1" finds DIY1.
std::optional<Key> parseKey(const std::string& name) {
    std::string upper;
    for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int i = 0; i < kKeyCount; ++i)
        if (upper == kKeyNames[i]) return static_cast<Key>(i);
    return std::nullopt;
}

std::optional<Scenario> Scenario::parse(const std::string& text, const std::string& fileName,
                                        std::string& error) {
    Scenario sc;
    std::istringstream in(text);
    std::string rawLine;
    int lineNo = 0;
    double previous = 0;
    // Captures lineNo by reference, so the message names the line being read at the time of the
    // failure.
    auto fail = [&](const std::string& what) {
        error = fileName + ":" + std::to_string(lineNo) + ": " + what;
        return std::nullopt;
    };
    while (std::getline(in, rawLine)) {
        ++lineNo;
        // Without a '#', find returns npos and substr keeps the whole line. Blank and comment-only
        // lines give no words and are skipped, but they have already been counted in lineNo.
        std::string line = rawLine.substr(0, rawLine.find('#'));
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;

        bool relative = w[0][0] == '+';
        double seconds = 0;
        // The sign test comes after the '+' is removed, so "+-1" is refused as well as "-1", and a
        // relative time can't step back.
        if (!parseNumber(relative ? w[0].substr(1) : w[0], seconds) || seconds < 0)
            return fail("expected a time in seconds, got '" + w[0] + "'");
        if (relative) seconds += previous;
        // Holds the time written on the line, not the end of a tap: after "1 tap DAY 0.5", a line
        // starting "+1" means 2 s, not 2.5 s.
        previous = seconds;
        if (w.size() < 2) return fail("expected a command after the time");

        ScenarioEvent e;
        e.at = vmcu::seconds(seconds);
        e.line = lineNo;
        const std::string& cmd = w[1];
        // Demands exactly three words, so trailing text after on or off is an error too.
        auto onOff = [&](bool& out) {
            if (w.size() != 3 || (w[2] != "on" && w[2] != "off")) return false;
            out = w[2] == "on";
            return true;
        };
        if (cmd == "press" || cmd == "release" || cmd == "tap") {
            if (w.size() < 3) return fail(cmd + " needs a key");
            auto key = parseKey(w[2]);
            if (!key) return fail("unknown key '" + w[2] + "'");
            e.key = *key;
            // A tap becomes two events. The press is stored here, then the same `e` is turned into
            // the release and stored by the push_back shared by all commands: "1 tap DAY" gives a
            // press at 1 s and a release at 1.1 s.
            if (cmd == "tap") {
                double held = 0.1;
                if (w.size() > 4 || (w.size() == 4 && (!parseNumber(w[3], held) || held <= 0)))
                    return fail("tap takes a key and a held time in seconds");
                e.kind = ScenarioEvent::Kind::Press;
                sc.events.push_back(e);
                e.kind = ScenarioEvent::Kind::Release;
                e.at += vmcu::seconds(held);
            } else {
                if (w.size() != 3) return fail(cmd + " takes exactly one key");
                e.kind = cmd == "press" ? ScenarioEvent::Kind::Press : ScenarioEvent::Kind::Release;
            }
        } else if (cmd == "charger") {
            e.kind = ScenarioEvent::Kind::Charger;
            if (!onOff(e.on)) return fail("charger takes on or off");
        } else if (cmd == "supply") {
            e.kind = ScenarioEvent::Kind::Supply;
            if (!onOff(e.on)) return fail("supply takes on or off");
        } else if (cmd == "battery") {
            e.kind = ScenarioEvent::Kind::Battery;
            if (w.size() != 3 || !parseNumber(w[2], e.value) || e.value < 0 || e.value > 10000)
                return fail("battery takes millivolts (0 to 10000)");
        } else if (cmd == "temperature") {
            e.kind = ScenarioEvent::Kind::Temperature;
            if (w.size() != 3 || !parseNumber(w[2], e.value) || e.value < -60 || e.value > 150)
                return fail("temperature takes degrees Celsius (-60 to 150)");
        } else if (cmd == "serial") {
            e.kind = ScenarioEvent::Kind::Serial;
            if (!parseHexBytes(w, 2, e.bytes)) return fail("serial takes hex bytes, two digits each");
        } else if (cmd == "stop") {
            e.kind = ScenarioEvent::Kind::Stop;
            if (w.size() != 2) return fail("stop takes nothing after it");
        } else {
            return fail("unknown command '" + cmd + "'");
        }
        sc.events.push_back(e);
    }
    // Lines may be out of order, and a tap's release may fall after events from later lines. The
    // stable sort leaves events of equal time in written order, so the later line wins when both
    // set the same input. nextPowerOn needs the order, since it stops at the first event at or
    // past its limit.
    std::stable_sort(sc.events.begin(), sc.events.end(),
                     [](const ScenarioEvent& a, const ScenarioEvent& b) { return a.at < b.at; });
    return sc;
}

// The press keeps the default time 0, so the unit has power from the very start of the run.
Scenario Scenario::powerKeyStart() {
    Scenario sc;
    ScenarioEvent press;
    press.kind = ScenarioEvent::Kind::Press;
    press.key = Key::Power;
    ScenarioEvent release = press;
    release.kind = ScenarioEvent::Kind::Release;
    release.at = vmcu::seconds(1.0);
    sc.events = {press, release};
    return sc;
}

// Changes just the level the event names and leaves the rest, so applying events in time order
// from a fresh state gives the levels at that moment. `bench` is not an event's business and is
// set by the session.
void InputState::apply(const ScenarioEvent& e) {
    switch (e.kind) {
        case ScenarioEvent::Kind::Press:
            keys[static_cast<int>(e.key)] = true;
            break;
        case ScenarioEvent::Kind::Release:
            keys[static_cast<int>(e.key)] = false;
            break;
        case ScenarioEvent::Kind::Charger:
            charger = e.on;
            break;
        case ScenarioEvent::Kind::Supply:
            supply = e.on;
            break;
        case ScenarioEvent::Kind::Battery:
            batteryMv = e.value;
            break;
        case ScenarioEvent::Kind::Temperature:
            temperatureC = e.value;
            break;
        // Serial bytes are a one-time transfer, not a level; the session sends them when the event
        // falls due.
        case ScenarioEvent::Kind::Serial:
            break;
        case ScenarioEvent::Kind::Stop:
            // No event clears this again: once a stop is passed, nextPowerOn finds no further
            // boot.
            stopped = true;
            break;
    }
}

}  // namespace vboard
