// t60-service: the service computer's side of the T60 remote's serial port. Reads and writes the FRAM and
// the NOR flash, uploads a firmware image, reads it back and verifies it.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"

namespace {

// Goes to standard output for --help and to standard error when the arguments are wrong.
const char* const kUsage =
    "usage: t60-service --port PATH [--wait SECONDS] [--baud N] [--timeout SECONDS] [--json] COMMAND\n"
    "commands:\n"
    "  nor status                     status register and identity of the NOR flash\n"
    "  nor read PAGE [COUNT] -o FILE  read 256-byte pages\n"
    "  nor write PAGE FILE            program pages (erase them first)\n"
    "  nor erase BLOCK                erase a 64 KiB block\n"
    "  fram read ADDR LEN [-o FILE]   read FRAM bytes (a hex dump without -o)\n"
    "  fram write ADDR (HEX | @FILE)  write FRAM bytes\n"
    "  upload IMAGE [--area 1|2]      store a firmware image; the unit restarts after it\n"
    "  readback COUNT -o FILE         read packets of 1024 bytes of area 1 back\n"
    "  verify IMAGE [--area 1|2]      compare a firmware area with an image\n"
    "--wait SECONDS waits that long for the port to appear and for the unit to answer its first request\n"
    "(a board just started, a unit just switched on).\n"
    "Numbers may be decimal or 0x hexadecimal. Exit status: 0 done, 1 failed, 2 wrong usage.\n";

// The answer time-out: long enough for the slowest answer, short enough to be told apart from a hang.
constexpr double kTimeoutMin = 0.01;
// Also the upper limit of --wait.
constexpr double kTimeoutMax = 3600;
// Only the text of the error message; baudSupported decides what is accepted, so the two must be
// kept in step.
constexpr const char* kBauds = "9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600";

struct Parsed {
    t60svc::Settings settings;
    std::vector<std::string> words;
    double waitSeconds = 0;  // --wait
};

// Waits until `path` exists (a board's link to its terminal appears when it starts) or `deadline` passes.
void waitForPort(const std::string& path, std::chrono::steady_clock::time_point deadline) {
    struct stat st {};
    // The path is tested before the clock, so a port that already exists is accepted even when the
    // deadline has passed. Any failure of stat counts as not there yet.
    while (::stat(path.c_str(), &st) != 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw t60svc::ServiceError("no port " + path + " appeared within the time --wait gave");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

Parsed parseArgs(int argc, char** argv) {
    Parsed p;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        // Takes the next argument and moves i past it, so the loop does not see the value as an
        // option or a word. A value may therefore begin with a dash.
        auto value = [&](const std::string& name) -> std::string {
            if (i + 1 >= argc) throw t60svc::UsageError(name + " needs a value");
            return argv[++i];
        };
        if (a == "--port") {
            p.settings.port = value(a);
        } else if (a == "--baud") {
            const std::string v = value(a);
            // At most seven digits keep std::stoul within range, so it cannot throw; other text
            // becomes 0 and goes through the same check as a number.
            const bool digits = !v.empty() && v.size() <= 7 && v.find_first_not_of("0123456789") == v.npos;
            p.settings.baud = digits ? static_cast<unsigned>(std::stoul(v)) : 0;
            if (!t60svc::baudSupported(p.settings.baud))
                throw t60svc::UsageError("--baud takes one of " + std::string(kBauds) + ", got '" + v + "'");
        } else if (a == "--timeout") {
            const std::string v = value(a);
            char* end = nullptr;
            const double seconds = std::strtod(v.c_str(), &end);
            // strtod stops at the first character it cannot use, so "2s" leaves *end at 's' and is
            // refused. Empty text leaves *end at 0 and needs its own test. The range is written as
            // a negation so that NaN, which fails both comparisons, is refused too.
            if (v.empty() || *end != 0 || !(seconds >= kTimeoutMin && seconds <= kTimeoutMax))
                throw t60svc::UsageError("--timeout takes seconds from 0.01 to 3600, got '" + v + "'");
            p.settings.timeoutSeconds = seconds;
        } else if (a == "--wait") {
            const std::string v = value(a);
            char* end = nullptr;
            const double seconds = std::strtod(v.c_str(), &end);
            // Unlike the time-out, 0 is allowed here and means no waiting.
            if (v.empty() || *end != 0 || !(seconds >= 0 && seconds <= kTimeoutMax))
                throw t60svc::UsageError("--wait takes seconds from 0 to 3600, got '" + v + "'");
            p.waitSeconds = seconds;
        } else if (a == "--json") {
            p.settings.json = true;
        } else if (a == "-o" || a == "--output") {
            p.settings.output = value(a);
        } else if (a == "--area") {
            const std::string v = value(a);
            if (v != "1" && v != "2") throw t60svc::UsageError("--area is 1 or 2");
            p.settings.area = v[0] - '0';
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            // Exits as soon as the option is met: a mistake further left is reported first, one
            // further right is not looked at.
            std::exit(0);
        } else if (a.size() > 1 && a[0] == '-' && a.rfind("--", 0) == 0) {
            // Only words with two dashes are refused here; one such as "-5" is passed on as a
            // command word.
            throw t60svc::UsageError("unknown option " + a);
        } else {
            p.words.push_back(a);
        }
    }
    return p;
}

// Standard output written to its end, or false (a full disk, a closed pipe).
bool flushed() {
    // The flush brings out errors of text still buffered, ferror those of earlier writes.
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// Reports on standard error and, with --json, also as an object on standard output, so a program
// reading that gets an answer for the failure. Returns code, even if the output itself fails, for
// main to use as exit status.
int fail(const Parsed& p, const std::string& message, int code) {
    std::fprintf(stderr, "t60-service: %s\n", message.c_str());
    if (p.settings.json) std::printf("{\"ok\": false, \"error\": %s}\n", t60svc::jsonString(message).c_str());
    if (!flushed())
        std::fprintf(stderr, "t60-service: cannot write to standard output: %s\n", std::strerror(errno));
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    Parsed p;
    t60svc::Command command;
    try {
        p = parseArgs(argc, argv);
        // Checked ahead of the port option, so a wrong command is reported before a missing
        // --port.
        command = t60svc::parseCommand(p.words, p.settings);
        if (p.settings.port.empty()) throw t60svc::UsageError("--port PATH is missing");
    } catch (const t60svc::UsageError& e) {
        std::fprintf(stderr, "%s", kUsage);
        return fail(p, e.what(), 2);
    }
    try {
        // One deadline serves both waits: with --wait 10, a port that appears after 4 seconds
        // leaves 6 for the unit's first answer.
        const auto waitUntil = std::chrono::steady_clock::now() +
                               std::chrono::milliseconds(static_cast<long>(p.waitSeconds * 1000));
        if (p.waitSeconds > 0) waitForPort(p.settings.port, waitUntil);
        t60svc::SerialPort port(p.settings.port, p.settings.baud);
        // Whole milliseconds, the fraction cut off; the smallest time-out accepted, 0.01 s, gives
        // 10.
        t60svc::ServiceLink link(
            port, std::chrono::milliseconds(static_cast<long>(p.settings.timeoutSeconds * 1000)));
        link.awaitFirstAnswerUntil(waitUntil);
        // The report is printed only after the command has returned, so a command that throws
        // leaves no partial report on standard output.
        const t60svc::Report report = command(link);
        std::fputs(report.text(p.settings.json).c_str(), stdout);
        if (!flushed()) {
            std::fprintf(stderr, "t60-service: cannot write to standard output: %s\n", std::strerror(errno));
            return 1;
        }
        return 0;
    } catch (const t60svc::UsageError& e) {
        // UsageError derives from std::runtime_error, so its handler has to stand before the
        // general one to give status 2 instead of 1.
        return fail(p, e.what(), 2);
    } catch (const std::exception& e) {
        return fail(p, e.what(), 1);
    }
}
