/*
 * Turns the command line into an Options record and supplies the help text. parseOptions walks
 * argv once from left to right, checking the form of numbers, the unique ID and the serial mode as
 * it meets them, and looks at combinations of options when the walk is over. A failure travels
 * back as an empty result plus a text in `error`, while a request for help returns early with
 * `help` set. Paths are stored without being opened, so an unreadable or unwritable file shows up
 * later, when the run is set up.
 */
#include "options.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace vboard {

// The text is kept by hand beside the two parsers it describes: an option added to parseOptions or
// a command added to Scenario::parse has to be added here as well. The raw string preserves the
// column layout exactly as typed.
std::string usage(const std::string& program) {
    return "Usage: " + program + R"( [options]
Runs the firmware on the virtual board (virtual time; headless).

  --until SECONDS        stop at this virtual time (default: run until the unit powers off for good)
  --script FILE          scenario of timed inputs, one per line ('#' starts a comment):
                           <s> press|release <KEY>      KEY: SOS CRUISE DIY1 DAY NEXT DIY2 BACK NIGHT DIY3 POWER
                           <s> tap <KEY> [<held s, default 0.1>]
                           <s> charger on|off           <s> supply on|off (battery put back / removed)
                           <s> battery <millivolts>     <s> temperature <degrees Celsius>
                           <s> serial <hex bytes>       sent into USART1 RX at the line's baud rate
                           <s> stop
                         <s> is virtual seconds since the first power-up, +<s> relative to the line before.
                         Without a script the power key is held for the first second.
  --serial-log FILE      write every byte sent on USART1 TX to FILE (raw)
  --serial pty           connect USART1 to a pseudo-terminal; its path is printed
  --serial-link PATH     with --serial pty: also make PATH a symbolic link to it
  --vcd FILE             write a VCD trace of the pins named by --trace
  --trace PINS           comma-separated pins, e.g. PB8,PC9,PA15
  --realtime             pace virtual time to the wall clock
  --nor FILE             NOR flash image (2 MiB; created erased when missing)
  --fram FILE            FRAM image (1 KiB; created erased when missing)
  --board-log FILE       board events (power, resets, LEDs, tones, RF frames) to FILE instead of stdout
  --rf-log FILE          decoded 433 MHz frames, one JSON object per line
  --rf-pulses FILE       the 433 MHz transmitter's pulses as OOK pulse data (rtl_433 -r)
  --uid HEX              the MCU's 96-bit unique ID as 24 hex digits
  --quiet                no board log on standard output
  --help                 this text
)";
}

// The first problem met ends the parse, so "--bogus --help" reports the unknown option, while
// "--help --bogus" shows the help. A repeated option overwrites its earlier value, except --trace,
// whose pins add up.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error, bool& help) {
    Options o;
    help = false;
    // Moves the caller's `i` onto the value, so the loop's own ++i then steps past it: for
    // "--until 5" at i = 1 it reads argv[2], leaves i = 2, and the loop goes on at 3. The next
    // argument is taken whatever it looks like, so "--vcd --quiet" names a file "--quiet".
    auto value = [&](int& i, const std::string& name) -> std::optional<std::string> {
        if (i + 1 >= argc) {
            error = name + " needs a value";
            return std::nullopt;
        }
        return std::string(argv[++i]);
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::optional<std::string> v;
        // For options whose value is a plain string: `into` keeps its old content when the value
        // is missing, and `error` has then been set by value().
        auto take = [&](std::string& into) {
            v = value(i, a);
            if (v) into = *v;
            return v.has_value();
        };
        if (a == "--help" || a == "-h") {
            help = true;
            return o;
        } else if (a == "--until") {
            if (!(v = value(i, a))) return std::nullopt;
            char* end = nullptr;
            double s = std::strtod(v->c_str(), &end);
            // strtod stops at the first character it can't use, so a non-zero *end rejects "5s".
            // It also accepts "inf" and "nan", which have no meaning as a stop time, hence the
            // isfinite test.
            if (!end || *end || !std::isfinite(s) || s < 0) {
                error = "--until takes a number of seconds, got '" + *v + "'";
                return std::nullopt;
            }
            o.until = vmcu::seconds(s);
        } else if (a == "--serial") {
            if (!(v = value(i, a))) return std::nullopt;
            if (*v != "pty") {
                error = "--serial takes 'pty', got '" + *v + "'";
                return std::nullopt;
            }
            o.serialPty = true;
        } else if (a == "--trace") {
            if (!(v = value(i, a))) return std::nullopt;
            std::istringstream in(*v);
            // Empty pieces are dropped, so "PB8,,PC9" gives two pins. The names themselves are not
            // checked here; runSession compares them with the board's pins before the first boot.
            for (std::string pin; std::getline(in, pin, ',');)
                if (!pin.empty()) o.tracePins.push_back(pin);
        } else if (a == "--uid") {
            if (!take(o.uidHex)) return std::nullopt;
            // boot() later cuts this string into twelve pairs and converts them without checks of
            // its own, so both the length and each digit have to be settled here. The cast keeps
            // isxdigit defined for characters with a negative value.
            bool ok = o.uidHex.size() == 24;
            for (char c : o.uidHex) ok = ok && std::isxdigit(static_cast<unsigned char>(c));
            if (!ok) {
                error = "--uid takes 24 hex digits, got '" + o.uidHex + "'";
                return std::nullopt;
            }
        } else if (a == "--realtime") {
            o.realtime = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--serial-log") {
            if (!take(o.serialLog)) return std::nullopt;
        } else if (a == "--serial-link") {
            if (!take(o.serialLink)) return std::nullopt;
        } else if (a == "--vcd") {
            if (!take(o.vcd)) return std::nullopt;
        } else if (a == "--nor") {
            if (!take(o.nor)) return std::nullopt;
        } else if (a == "--fram") {
            if (!take(o.fram)) return std::nullopt;
        } else if (a == "--script") {
            if (!take(o.script)) return std::nullopt;
        } else if (a == "--board-log") {
            if (!take(o.boardLog)) return std::nullopt;
        } else if (a == "--rf-log") {
            if (!take(o.rfLog)) return std::nullopt;
        } else if (a == "--rf-pulses") {
            if (!take(o.rfPulses)) return std::nullopt;
        } else {
            error = "unknown option '" + a + "'";
            return std::nullopt;
        }
    }
    // Tested after the loop so that the order of the options doesn't matter: "--serial-link x
    // --serial pty" is as good as the reverse.
    if (!o.serialLink.empty() && !o.serialPty) {
        error = "--serial-link needs --serial pty";
        return std::nullopt;
    }
    if (!o.vcd.empty() && o.tracePins.empty()) {
        error = "--vcd needs --trace with the pins to trace";
        return std::nullopt;
    }
    // A trace needs both halves, the file and the pins, so either one alone is refused rather than
    // silently tracing nothing.
    if (o.vcd.empty() && !o.tracePins.empty()) {
        error = "--trace needs --vcd FILE";
        return std::nullopt;
    }
    return o;
}

}  // namespace vboard
