/*
 * Turns the command line into Options and builds the help text. parseOptions walks the arguments
 * once, trying the built-in names before the board's own options, then checks the combinations
 * that no single argument can decide, and last compares the named files with each other. A failure
 * returns nullopt with the reason in `error`. No file is opened or created here, but a board
 * option takes effect through its set callback during the walk, even if a later argument fails.
 */
#include "vboard/options.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "hex_bytes.h"

namespace vboard {

namespace {

// Pacing slower than a thousandth of the wall clock shows nothing moving; faster than a million times is no
// pacing at all (a native run goes about a thousand times faster than real time).
constexpr double kSlowestSpeed = 1e-3;
constexpr double kFastestSpeed = 1e6;

// A file named by an option, as far as it can be told apart from others: the file itself when it exists
// (device and inode: two names of one file are one), the full path it resolves to, and the full path of the
// name itself (for a symbolic link that an option replaces).
struct NamedFile {
    std::string option;
    std::string name;
    // device and inode mean something only when this is set.
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    // Symbolic links followed, the last part of the name included.
    std::string resolved;
    // Links followed in the directory only: for /tmp/a linking to /tmp/b this is /tmp/a, while
    // resolved is /tmp/b.
    std::string place;
};

// weakly_canonical resolves the part of the path that exists and tidies the rest, so an output not
// yet created can be compared too. If that fails, the path is only tidied as text.
std::string fullPath(const std::filesystem::path& p) {
    std::error_code ec;
    const std::filesystem::path full =
        std::filesystem::weakly_canonical(std::filesystem::absolute(p, ec), ec);
    return ec ? p.lexically_normal().string() : full.string();
}

// Null for a device, a pipe or a socket (such as /dev/null), which several outputs may share unharmed.
std::optional<NamedFile> namedFile(const std::string& option, const std::string& name) {
    NamedFile f;
    f.option = option;
    f.name = name;
    struct stat st {};
    // stat follows links, so a link to a device counts as the device. A name that cannot be looked
    // up stays with exists unset and is compared by path alone.
    if (::stat(name.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return std::nullopt;
        f.exists = true;
        f.device = st.st_dev;
        f.inode = st.st_ino;
    }
    const std::filesystem::path p(name);
    f.resolved = fullPath(p);
    // A bare "out.log" has an empty parent path, which stands for the current directory.
    f.place =
        (std::filesystem::path(fullPath(p.parent_path().empty() ? "." : p.parent_path())) / p.filename())
            .string();
    return f;
}

// Hard links have different paths but one inode, hence the first test. The paths catch files that
// do not exist yet, such as "out.log" and "./out.log".
bool same(const NamedFile& a, const NamedFile& b) {
    if (a.exists && b.exists && a.device == b.device && a.inode == b.inode) return true;
    return a.resolved == b.resolved || a.place == b.place;
}

// Every option that names a file names its own: an output given the name of a memory image, the script or
// another output would destroy it. Devices may be shared. The serial link replaces nothing but a link.
std::string checkFiles(const Options& o, const Board& board) {
    std::vector<std::pair<std::string, std::string>> given = {{"--script", o.script},
                                                              {"--serial-log", o.serialLog},
                                                              {"--serial-link", o.serialLink},
                                                              {"--vcd", o.vcd},
                                                              {"--board-log", o.boardLog}};
    // The values are read through pointers, so this must run after all arguments have been parsed.
    for (const FileOption& f : board.fileOptions()) given.emplace_back(f.name, *f.value);
    std::vector<NamedFile> files;
    for (const auto& [option, name] : given) {
        // An empty name means the option was not given.
        if (name.empty()) continue;
        const std::optional<NamedFile> f = namedFile(option, name);
        if (!f) continue;
        // Comparing with the earlier names only still covers each pair once, and the message names
        // the earlier option first.
        for (const NamedFile& other : files)
            if (same(*f, other))
                return other.option + " and " + option + " name the same file ('" + other.name + "', '" +
                       name + "')";
        files.push_back(*f);
    }
    struct stat st {};
    // lstat looks at the name itself, so a link passes even if its target is gone, and so does a
    // name not yet in use.
    if (!o.serialLink.empty() && ::lstat(o.serialLink.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
        return "--serial-link: '" + o.serialLink + "' exists and is not a symbolic link; it is not replaced";
    return {};
}

// "  --name VALUE" padded to the help column, then the help text.
std::string optionLine(const std::string& name, const std::string& help) {
    std::string line = "  " + name;
    // The help starts at column 25: "  --scale N" has 11 characters and gets 14 blanks. A longer
    // name gets one blank and pushes its help to the right.
    line += std::string(line.size() < 25 ? 25 - line.size() : 1, ' ');
    return line + help + "\n";
}

}  // namespace

// Builds the text from the board as it stands: its supply decides what --until says, and the
// window options appear only with a front panel. The line breaks and blanks inside the raw strings
// are printed as they are.
std::string usage(const std::string& program, const Board& board, const std::vector<ScenarioWord>& words) {
    const std::string end = board.benchSupply()
                                ? "default: never, the bench supply keeps the board on:\n"
                                  "                         end the run with the scenario's stop or Ctrl-C"
                                : "default: run until the unit powers off for good";
    std::string text = "Usage: " + program + R"( [options]
Runs the firmware on the virtual board (virtual time; headless).

  --until SECONDS        stop at this virtual time ()" +
                       end + R"()
  --script FILE          scenario of timed inputs, one per line (below)
  --serial-log FILE      write every byte the firmware sends on its serial port to FILE (raw)
  --serial pty           connect the serial port to a pseudo-terminal; its path is printed
  --serial-link PATH     with --serial pty: also make PATH a symbolic link to it
  --vcd FILE             write a VCD trace of the pins named by --trace
  --trace PINS           comma-separated pins, e.g. PB8,PC9,PA15
  --speed X              pace virtual time at X times the wall clock (default: as fast as the host runs)
  --realtime             the same as --speed 1
  --board-log FILE       board events (inputs, power, resets, devices, how the run ended) to FILE
                         instead of stdout
  --uid HEX              the MCU's 96-bit unique ID as 24 hex digits
  --image FILE.elf       run this chip image of the firmware (the stm32 build's .elf) on an emulated
                         Cortex-M4 instead of the natively built firmware; everything else as without
  --profile FUNCTION     with --image: count the core cycles spent in FUNCTION (its symbol in the image),
                         call by call; the board log shows them at the end of each boot (repeatable)
  --quiet                no board log and no summary on standard output (errors still on stderr)
)";
    if (board.frontPanel())
        text +=
            R"(  --window               show the board in a desktop window and take its inputs from there (paced at
                         speed 1 unless --speed says otherwise; needs a display)
  --scale N              with --window: the panel at N screen pixels per panel pixel (default: the
                         largest that lets the window fit the screen)
  --mute                 with --window: no tones through the speakers
)";
    text += "  --help                 this text\n";
    if (!board.options().empty()) {
        text += "\nOptions of this board:\n";
        for (const BoardOption& o : board.options())
            text += optionLine(o.name + (o.value.empty() ? "" : " " + o.value), o.help);
    }
    text +=
        "\nScenario lines: <s> <word> <arguments>, <s> being virtual seconds since the first power-up\n"
        "or +<s> relative to the line before; '#' starts a comment. A line\n"
        "<s> every <period> [until <s>] <word> <arguments> comes again every <period> seconds up to the\n"
        "time after until (or +<s> from the line's time), or to the end of the run. Words:\n";
    for (const ScenarioWord& w : words)
        text += optionLine(w.word + (w.syntax.empty() ? "" : " " + w.syntax), w.help);
    text += "Without a script: " + board.defaultScenarioHelp() + ".\n";
    return text;
}

// --help ends the walk at once: the options read so far come back with `help` set, later arguments
// stay unread and the combinations unchecked. The caller must therefore look at `help` before
// using the result.
std::optional<Options> parseOptions(int argc, char** argv, Board& board, std::string& error, bool& help) {
    Options o;
    help = false;
    // Advances the loop's own index, so the value is not read as an option afterwards. Whatever
    // comes next is taken: "--script --quiet" names a file "--quiet".
    auto value = [&](int& i, const std::string& name) -> std::optional<std::string> {
        if (i + 1 >= argc) {
            error = name + " needs a value";
            return std::nullopt;
        }
        return std::string(argv[++i]);
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Keeps the text as typed, for error messages after the number has been converted.
        std::optional<std::string> v;
        // Leaves `into` alone when the value is missing; value() has then set the error.
        auto take = [&](std::string& into) {
            v = value(i, a);
            if (v) into = *v;
            return v.has_value();
        };
        // Refuses negative numbers; each caller adds its own upper limit. On failure `into` may
        // already have changed, which does no harm as the callers give up.
        auto number = [&](double& into, const char* what) {
            if (!(v = value(i, a))) return false;
            if (!parseNumber(*v, into) || into < 0) {
                error = a + " takes " + what + ", got '" + *v + "'";
                return false;
            }
            return true;
        };
        if (a == "--help" || a == "-h") {
            help = true;
            return o;
        } else if (a == "--until") {
            double s = 0;
            if (!number(s, "a number of seconds")) return std::nullopt;
            // Checked before the conversion, so seconds() gets at most kMaxSeconds.
            if (s > kMaxSeconds) {
                error = "--until takes a number of seconds, got '" + *v + "'";
                return std::nullopt;
            }
            o.until = vmcu::seconds(s);
        } else if (a == "--speed") {
            if (!number(o.speed, "a factor from 0.001 to 1000000")) return std::nullopt;
            // Zero passes number() and is refused here.
            if (o.speed < kSlowestSpeed || o.speed > kFastestSpeed) {
                error = "--speed takes a factor from 0.001 to 1000000, got '" + *v + "'";
                return std::nullopt;
            }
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
            // Empty items are dropped, so "PB8,,PC9" gives two pins, and a repeated --trace adds
            // to the list. Whether the names are pins is not checked here.
            for (std::string pin; std::getline(in, pin, ',');)
                if (!pin.empty()) o.tracePins.push_back(pin);
        } else if (a == "--uid") {
            if (!take(o.uidHex)) return std::nullopt;
            const auto uid = hexbytes::parse(o.uidHex);
            // 24 hex digits are 12 bytes, or 96 bits.
            if (!uid || uid->size() != 12) {
                error = "--uid takes 24 hex digits, got '" + o.uidHex + "'";
                return std::nullopt;
            }
        } else if (a == "--image") {
            if (!take(o.image)) return std::nullopt;
        } else if (a == "--profile") {
            if (!(v = value(i, a))) return std::nullopt;
            o.profiled.push_back(*v);
        } else if (a == "--realtime") {
            // Writes the same field as --speed, so the later of the two wins.
            o.speed = 1;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--window") {
            o.window = true;
        } else if (a == "--mute") {
            o.mute = true;
        } else if (a == "--scale") {
            double scale = 0;
            if (!number(scale, "a whole number from 1 to 8")) return std::nullopt;
            // The range is tested first, so the cast sees only values that fit an int. 2.5 becomes
            // 2, differs and is refused.
            if (scale < 1 || scale > 8 || scale != static_cast<int>(scale)) {
                error = "--scale takes a whole number from 1 to 8, got '" + *v + "'";
                return std::nullopt;
            }
            o.windowScale = static_cast<int>(scale);
        } else if (a == "--serial-log") {
            if (!take(o.serialLog)) return std::nullopt;
        } else if (a == "--serial-link") {
            if (!take(o.serialLink)) return std::nullopt;
        } else if (a == "--vcd") {
            if (!take(o.vcd)) return std::nullopt;
        } else if (a == "--script") {
            if (!take(o.script)) return std::nullopt;
        } else if (a == "--board-log") {
            if (!take(o.boardLog)) return std::nullopt;
        } else {
            const auto& options = board.options();
            // Reached only when no built-in name matched, so a board option cannot replace a
            // built-in one.
            auto own = std::find_if(options.begin(), options.end(),
                                    [&](const BoardOption& b) { return b.name == a; });
            if (own == options.end()) {
                error = "unknown option '" + a + "'";
                return std::nullopt;
            }
            std::string given;
            // An option without a value gets an empty string in set().
            if (!own->value.empty() && !take(given)) return std::nullopt;
            if (std::string e = own->set(given); !e.empty()) {
                error = a + ": " + e;
                return std::nullopt;
            }
        }
    }
    // These checks wait for the end of the walk, so the order of the arguments does not matter.
    if (!o.serialLink.empty() && !o.serialPty) {
        error = "--serial-link needs --serial pty";
        return std::nullopt;
    }
    // A scale of 0 means not given, since --scale accepts only 1 to 8.
    if (!o.window && (o.mute || o.windowScale != 0)) {
        error = "--scale and --mute need --window";
        return std::nullopt;
    }
    // A list without names, such as ",", counts as no pins.
    if (!o.vcd.empty() && o.tracePins.empty()) {
        error = "--vcd needs --trace with the pins to trace";
        return std::nullopt;
    }
    if (o.vcd.empty() && !o.tracePins.empty()) {
        error = "--trace needs --vcd FILE";
        return std::nullopt;
    }
    if (std::string e = checkFiles(o, board); !e.empty()) {
        error = e;
        return std::nullopt;
    }
    return o;
}

}  // namespace vboard
