// A scenario: timed inputs to the board, one per line, as a tester writes them.
//
//   <seconds> press|release <KEY>
//   <seconds> tap <KEY> [<held seconds, default 0.1>]
//   <seconds> charger on|off
//   <seconds> supply on|off
//   <seconds> battery <millivolts>
//   <seconds> temperature <degrees Celsius>
//   <seconds> serial <hex bytes, blanks allowed>
//   <seconds> stop
//
// Seconds are virtual seconds since the first power-up; "+<seconds>" is relative to the line before.
// '#' starts a comment.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vmcu/time.h"

namespace vboard {

enum class Key { Sos, Cruise, Diy1, Day, Next, Diy2, Back, Night, Diy3, Power };
inline constexpr int kKeyCount = 10;

const char* keyName(Key k);
std::optional<Key> parseKey(const std::string& name);

struct ScenarioEvent {
    enum class Kind { Press, Release, Charger, Supply, Battery, Temperature, Serial, Stop };
    vmcu::Ticks at = 0;
    Kind kind = Kind::Stop;
    Key key = Key::Power;
    bool on = false;                  // charger, supply
    double value = 0;                 // millivolts, degrees Celsius
    std::vector<std::uint8_t> bytes;  // serial
    int line = 0;                     // where it was written (0: built in)
};

struct Scenario {
    std::vector<ScenarioEvent> events;  // sorted by time, stable

    // Parses a scenario text; on error returns nothing and sets `error` to "<file>:<line>: <what>".
    static std::optional<Scenario> parse(const std::string& text, const std::string& fileName,
                                         std::string& error);
    // The run without a script: the power key held for one second, as a user switches the remote on.
    static Scenario powerKeyStart();
};

// The board's input levels at one moment: what the scenario has set so far.
struct InputState {
    bool keys[kKeyCount] = {};
    bool charger = false;
    bool supply = true;
    double batteryMv = 4000;
    double temperatureC = 25;
    bool stopped = false;
    bool bench = false;  // powered from a bench supply, whatever the keys do

    void apply(const ScenarioEvent& e);
    bool pressed(Key k) const { return keys[static_cast<int>(k)]; }
    // Something other than the MCU's own latch feeds the supply.
    bool externalPower() const { return bench || (supply && (pressed(Key::Power) || charger)); }
};

}  // namespace vboard
