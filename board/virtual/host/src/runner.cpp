#include "vboard/runner.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>

#include "hex_bytes.h"
#include "pacer.h"
#include "serial_link.h"
#include "vboard/firmware_console.h"
#include "vboard/live_session.h"
#include "vboard/output_file.h"
#include "vboard/run_record.h"
#include "vboard/vcd.h"
#include "vmcu/cpu.h"
#include "vmcu/event.h"
#include "vmcu/image.h"
#include "vmcu/mcu.h"
#include "vmcu/periph/system.h"
#include "vmcu/periph/usart.h"

// The firmware's console hook, when it has one: where its C library output goes on the chip.

namespace vboard {

namespace {

using vmcu::Ticks;

// What outlives a boot, in memory shared with the boot's child process.
struct SharedState {
    Ticks now = 0;
    vmcu::StopReason stop = vmcu::StopReason::None;
    unsigned boots = 0;
    std::uint64_t stepsTaken = 0;  // the scenario's steps taken by the end of the boot
};

std::string stamp(Ticks t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%11.6f ", vmcu::toSeconds(t));
    return buf;
}

// How long before the unit lets go of its supply the firmware's last line of text still counts as its reason.
constexpr Ticks kReasonWithin = 5 * vmcu::kTicksPerSecond;

std::string fixed(double v, int decimals) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string plural(std::uint64_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string resetText(std::uint32_t flags) {
    if (flags & vmcu::resetflag::kSoft) return "software reset";
    if (flags & vmcu::resetflag::kIwdg) return "watchdog reset";
    return "power on";
}

// Hex bytes, two digits each, over any number of words.
std::optional<std::vector<std::uint8_t>> parseHexWords(const std::vector<std::string>& words) {
    std::string digits;
    for (const std::string& w : words) digits += w;
    return hexbytes::parse(digits);
}

// The firmware's printf output goes where it goes on the chip: to its console hook (the serial send queue).
void routeStdoutToFirmware() {
    if (std::FILE* console = openFirmwareConsole()) stdout = console;
}

// The files and links a run writes, opened once by the board process and shared by every boot.
struct Outputs {
    OutputFile serialLog;
    OutputFile boardLog;  // or standard output
    int boardLogFd = -1;
    OutputFile vcd;
    Pty pty;

    // A line of the board log at virtual time `t`.
    void log(Ticks t, const std::string& line) const {
        if (boardLogFd < 0) return;
        const std::string text = stamp(t) + line + "\n";
        writeAll(boardLogFd, text.data(), text.size());
    }
};

}  // namespace

// The host's side of one boot, in the boot's process.
struct Runner::Boot {
    Boot(const Outputs& out, vmcu::SerialLine& console, double speed, LiveSession* live)
        : serial(console, out.serialLog, out.pty,
                 live ? [live](std::uint8_t b) { live->consoleByte(b); } : SerialLink::Tap{}),
          pacer(live ? 0 : speed) {}
    SerialLink serial;
    Pacer pacer;
};

Runner::Runner(Board& board, Firmware firmware, LiveSessionFactory openLive)
    : board_(board), firmware_(firmware), openLive_(std::move(openLive)) {
    words_ = board.scenarioWords();
    words_.push_back({"serial", "<hex bytes>", "bytes into the serial port's RX at the line's baud rate",
                      [this](const std::vector<std::string>& args, Ticks at, std::vector<Step>& out) {
                          const auto bytes = parseHexWords(args);
                          if (!bytes) return std::string("serial takes hex bytes, two digits each");
                          out.push_back({at, 0, [this, bytes = *bytes] { sendSerial(bytes); },
                                         "serial in: " + plural(bytes->size(), "byte", "bytes")});
                          return std::string();
                      }});
    words_.push_back({"stop", "", "end the run",
                      [this](const std::vector<std::string>& args, Ticks at, std::vector<Step>& out) {
                          if (!args.empty()) return std::string("stop takes nothing after it");
                          out.push_back({at, 0, [this] { stop(); }});
                          return std::string();
                      }});
}

void Runner::sendSerial(const std::vector<std::uint8_t>& bytes) {
    if (boot_) boot_->serial.send(bytes);
}

void Runner::stop() {
    stopped_ = true;
    stopLine_ = stepLine_;
    if (boot_) vmcu::mcu().stop(vmcu::StopReason::TimeLimit);
}

void Runner::take(ScenarioPlayer& player, const std::function<void(const std::string&)>& log) {
    const Step& step = player.take();
    stepLine_ = step.line;
    if (!log && !step.input) return;  // taken again: an output is made once
    if (log && !step.what.empty())
        log("scenario: " + step.what + (step.line > 0 ? " (line " + std::to_string(step.line) + ")" : ""));
    step.apply();
}

int Runner::run(const Options& opt, const Scenario& sc, LiveSession* live) {
    std::string error;
    // The window first: without a display nothing is opened, truncated or started.
    if (live) error = live->open();
    Outputs out;
    RunRecord record;
    if (error.empty()) error = out.serialLog.open(opt.serialLog);
    if (error.empty()) error = out.vcd.open(opt.vcd);
    if (error.empty()) error = out.boardLog.open(opt.boardLog);
    out.boardLogFd = opt.boardLog.empty() ? (opt.quiet ? -1 : STDOUT_FILENO) : out.boardLog.fd();
    for (const auto& pin : opt.tracePins)
        if (error.empty() && !vmcu::Pin::parse(pin)) error = "--trace: unknown pin '" + pin + "'";
    if (error.empty() && opt.serialPty) error = out.pty.open(opt.serialLink);
    std::unique_ptr<vmcu::FirmwareImage> image;
    if (error.empty() && !opt.image.empty()) image = vmcu::FirmwareImage::load(opt.image, error);
    if (error.empty() && !opt.profiled.empty() && !image) error = "--profile needs --image";
    for (const std::string& name : opt.profiled) {
        if (!error.empty()) break;
        const auto symbol = image->symbol(name);
        if (!symbol)
            error = "--profile: " + opt.image + " has no function '" + name + "'";
        else
            vmcu::profileFunction(name, symbol->address);
    }
    for (const std::string* file : {&opt.serialLog, &opt.boardLog, &opt.vcd}) record::fileWritten(*file);
    for (const FileOption& file : board_.fileOptions()) record::fileWritten(*file.value);
    if (error.empty()) error = board_.prepare();
    if (!error.empty()) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    std::vector<vmcu::Pin> traced;
    for (const auto& pin : opt.tracePins) traced.push_back(*vmcu::Pin::parse(pin));
    if (live) live->setBoardLog([&out](Ticks t, const std::string& line) { out.log(t, line); });

    auto* shared = static_cast<SharedState*>(
        mmap(nullptr, sizeof(SharedState), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (shared == MAP_FAILED) {
        std::perror("shared state");
        return 1;
    }
    new (shared) SharedState{};
    Pacer::startWallClock();
    const auto wallStart = std::chrono::steady_clock::now();
    std::fflush(nullptr);

    // The scenario's steps up to `t` change the board's inputs in this process too, so that each boot starts
    // with the inputs as they stand and the runner knows when power comes back. Those a boot has taken
    // already are taken again here without a word; the others are told as they come.
    ScenarioPlayer player(sc);
    auto applyUntil = [&](Ticks t) {
        while (player.nextAt() <= t) {
            const Ticks at = player.nextAt();
            take(player, [&](const std::string& line) { out.log(at, line); });
        }
    };
    auto catchUp = [&](std::uint64_t taken) {
        while (player.taken() < taken) take(player, {});
    };

    Ticks start = 0;
    std::uint32_t flags = vmcu::resetflag::kPor | vmcu::resetflag::kPin;
    int status = 0;
    std::string ended;
    std::map<std::string, unsigned> starts;
    for (;;) {
        applyUntil(start);
        if (flags & vmcu::resetflag::kPor) {
            // Off: wait for the first moment something powers the unit: a scenario step, or someone at the
            // window until they close it. Lines that repeat to the end of the run are given one round of each
            // to switch the unit on.
            Ticks lastChance = vmcu::kNever;
            while (!stopped_ && !board_.externalPower()) {
                const Ticks next = player.nextAt();
                if (live && !live->ended() && start < opt.until) {
                    start = live->whileOff(start, std::min(next, opt.until));
                } else if (next < opt.until && next <= lastChance) {
                    start = next;
                } else {
                    if (next != vmcu::kNever && next <= lastChance && opt.until != vmcu::kNever)
                        start = std::max(start, opt.until);
                    break;
                }
                if (lastChance == vmcu::kNever && player.onlyEndlessRepeatsLeft())
                    lastChance = start + player.longestPeriod();
                applyUntil(start);
                if (live && live->ended()) break;
            }
            if (stopped_ || !board_.externalPower() || (live && live->ended())) {
                if (!stopped_ && !(live && live->ended())) {
                    if (start >= opt.until)
                        ended =
                            "--until " + fixed(vmcu::toSeconds(opt.until), 3) + " s reached, the unit off";
                    else
                        ended = "the unit is off and nothing in the scenario switches it on again";
                }
                break;
            }
        }
        ++shared->boots;
        ++starts[resetText(flags)];
        const pid_t boardPid = getpid();
        pid_t pid = fork();
        if (pid < 0) {
            std::perror("fork");
            return 1;
        }
        if (pid == 0) {
            // One boot, in the child process. Never returns. It ends with the board process, however that
            // ends.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != boardPid) _exit(1);
            vmcu::setBoardLogSink([&out](const std::string& line) { out.log(vmcu::now(), line); });
            vmcu::mcu().powerUp({start, flags, opt.until});
            if (const auto digits = hexbytes::parse(opt.uidHex); digits && !digits->empty()) {
                vmcu::UniqueId::Bytes uid{};  // the options took 24 digits only
                std::copy_n(digits->begin(), std::min(uid.size(), digits->size()), uid.begin());
                vmcu::uniqueId().set(uid);
            }
            Boot boot(out, vmcu::usart(board_.consoleUsart()), opt.speed, live);
            boot_ = &boot;
            std::unique_ptr<VcdWriter> vcd;
            std::FILE* vcdFile = out.vcd.isOpen() ? fdopen(dup(out.vcd.fd()), "w") : nullptr;
            if (vcdFile) vcd = std::make_unique<VcdWriter>(vcdFile, traced, shared->boots == 1);
            boot.serial.attach();
            // The firmware lets go of its supply: say so, with what it said last, and whether anything else
            // keeps the unit powered meanwhile.
            board_.onLatchReleased([this, &boot] {
                std::string line = "the unit switches itself off: its firmware released the power latch";
                const std::string said = boot.serial.text().lastLine(vmcu::now(), kReasonWithin);
                if (!said.empty()) line += " after printing \"" + said + "\"";
                if (board_.externalPower())
                    line +=
                        "; the supply stays on (charger or power key), the firmware waits in its "
                        "switch-off loop and answers nothing until that goes";
                vmcu::boardLog(line);
            });
            board_.attach();
            boot.pacer.start();

            // The scenario's inputs from now on, each at its moment. One event walks through them (a long
            // scenario would otherwise fill the event queue with thousands of entries, each scheduling then
            // costing a walk through them all). It keeps the turn it gets here, so the steps due at a tick
            // still run together, in order, before what the run schedules later for that tick. The count of
            // steps taken is shared before each step: a step may end the boot.
            vmcu::Event stepper([&] {
                const Ticks due = player.nextAt();
                while (player.nextAt() == due) {
                    shared->stepsTaken = player.taken() + 1;
                    take(player, [&out, due](const std::string& line) { out.log(due, line); });
                }
                if (player.nextAt() != vmcu::kNever) stepper.rescheduleKeepingTurn(player.nextAt());
            });
            shared->stepsTaken = player.taken();
            if (player.nextAt() != vmcu::kNever) stepper.scheduleAt(player.nextAt());

            vmcu::boardLog(resetText(flags));
            if (live) live->bootStarted();
            routeStdoutToFirmware();
            vmcu::StopReason reason =
                image ? vmcu::mcu().run(*image) : vmcu::mcu().run(firmware_.systemInit, firmware_.entry);
            if (live) live->bootEnded();
            if (image)
                for (const std::string& line : vmcu::emulatedCoreReport()) vmcu::boardLog(line);
            shared->now = vmcu::now();
            shared->stop = reason;
            if (reason != vmcu::StopReason::TimeLimit)
                vmcu::boardLog(std::string("stop: ") + vmcu::toString(reason));
            boot.serial.flush();
            board_.detach();
            board_.onLatchReleased({});
            vcd.reset();
            if (vcdFile) std::fclose(vcdFile);
            std::fflush(nullptr);
            _exit(0);
        }
        int wstatus = 0;
        if (live)
            wstatus = live->serveBoot(pid);
        else
            waitpid(pid, &wstatus, 0);
        if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) {
            std::string how = WIFSIGNALED(wstatus)
                                  ? std::string("signal ") + std::to_string(WTERMSIG(wstatus)) + " (" +
                                        strsignal(WTERMSIG(wstatus)) + ")"
                                  : "exit status " + std::to_string(WEXITSTATUS(wstatus));
            std::fprintf(stderr, "error: the virtual board crashed (%s)\n", how.c_str());
            record::failure("the virtual board crashed (" + how + ")");
            ended = "the virtual board crashed (" + how + ")";
            start = std::max(start, shared->now);
            status = 1;
            break;
        }
        start = shared->now;
        catchUp(shared->stepsTaken);
        const vmcu::StopReason why = shared->stop;
        if (why == vmcu::StopReason::SoftwareReset) {
            flags = vmcu::resetflag::kSoft | vmcu::resetflag::kPin;
        } else if (why == vmcu::StopReason::WatchdogReset) {
            flags = vmcu::resetflag::kIwdg | vmcu::resetflag::kPin;
        } else if (why == vmcu::StopReason::PowerOff) {
            flags = vmcu::resetflag::kPor | vmcu::resetflag::kPin;
        } else {
            if (why == vmcu::StopReason::FirmwareExited)
                ended = "the firmware returned from main";
            else if (why == vmcu::StopReason::Halted)
                ended = "the firmware halted: nothing can happen any more";
            else if (!stopped_ && !(live && live->ended()))
                ended = "--until " + fixed(vmcu::toSeconds(opt.until), 3) + " s reached";
            break;  // time limit, stop, halted or the firmware returned
        }
    }
    if (stopped_)
        ended = "the scenario's stop" + (stopLine_ > 0 ? " (line " + std::to_string(stopLine_) + ")" : "");
    else if (live && live->ended())
        ended = "the window was closed";
    out.log(start, "end: " + ended);
    out.pty.close(opt.serialLink);
    munmap(shared, sizeof(SharedState));

    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const std::vector<std::string> failures = record.failures();
    if (!failures.empty()) status = 1;
    // The summary on standard output, after the board log when that goes there too.
    if (!opt.quiet) {
        const std::string text = summary(start, wall, ended, starts, record);
        writeAll(STDOUT_FILENO, text.data(), text.size());
    }
    return status;
}

std::string Runner::summary(Ticks end, double wallSeconds, const std::string& ended,
                            const std::map<std::string, unsigned>& starts, const RunRecord& record) const {
    auto row = [](const std::string& head, const std::string& text) {
        std::string line = head;
        line.resize(std::max<std::size_t>(line.size() + 1, 15), ' ');
        return line + text + "\n";
    };
    const double seconds = vmcu::toSeconds(end);
    std::string text = "== summary\n";
    text += row("virtual time",
                fixed(seconds, 3) + " s in " + fixed(wallSeconds, 3) + " s of wall time" +
                    (wallSeconds > 0 ? " (" + fixed(seconds / wallSeconds, 1) + " times real time)" : ""));
    text += row("ended", ended);
    unsigned boots = 0;
    std::string causes;
    for (const auto& [cause, n] : starts) {
        boots += n;
        causes += (causes.empty() ? "" : ", ") + cause + (n > 1 ? " x" + std::to_string(n) : "");
    }
    text += row("starts", std::to_string(boots) + (causes.empty() ? "" : " (" + causes + ")"));
    // The board's counts, kind by kind, each kind with its total and then name by name.
    std::vector<std::string> kinds;
    const auto counts = record.counts();
    for (const auto& c : counts)
        if (std::find(kinds.begin(), kinds.end(), c.kind) == kinds.end()) kinds.push_back(c.kind);
    for (const std::string& kind : kinds) {
        std::uint64_t total = 0;
        std::string lines;
        for (const auto& c : counts) {
            if (c.kind != kind) continue;
            total += c.count;
            char n[32];
            std::snprintf(n, sizeof n, "%5llu  ", static_cast<unsigned long long>(c.count));
            lines += row("", n + c.name);
        }
        text += row(kind, std::to_string(total)) + lines;
    }
    const auto files = record.files();
    for (std::size_t i = 0; i < files.size(); ++i) {
        struct stat st {};
        const std::string size =
            ::stat(files[i].c_str(), &st) == 0 ? std::to_string(st.st_size) + " bytes" : "not there";
        text += row(i == 0 ? "files written" : "", files[i] + " (" + size + ")");
    }
    const auto failures = record.failures();
    if (failures.empty()) text += row("failures", "none");
    for (std::size_t i = 0; i < failures.size(); ++i) text += row(i == 0 ? "failures" : "", failures[i]);
    return text;
}

int Runner::main(int argc, char** argv) {
    std::string error;
    bool help = false;
    auto opt = parseOptions(argc, argv, board_, error, help);
    std::string program = argc > 0 ? argv[0] : "firmware";
    if (help) {
        std::fputs(usage(program, board_, words_).c_str(), stdout);
        return 0;
    }
    if (!opt) {
        std::fprintf(stderr, "error: %s\n(see %s --help)\n", error.c_str(), program.c_str());
        return 2;
    }
    std::string text = board_.defaultScenario(), fileName = "(default scenario)";
    if (!opt->script.empty()) {
        std::error_code ec;
        if (std::filesystem::is_directory(opt->script, ec)) {
            std::fprintf(stderr, "error: %s: is a directory, not a script\n", opt->script.c_str());
            return 2;
        }
        std::ifstream in(opt->script);
        std::stringstream content;
        if (in) content << in.rdbuf();
        if (!in || in.bad()) {
            std::fprintf(stderr, "error: %s: cannot read the script\n", opt->script.c_str());
            return 2;
        }
        text = content.str();
        fileName = opt->script;
    }
    // At the window a person handles the unit: nothing happens on its own unless a script says so.
    if (opt->window && opt->script.empty()) text.clear();
    auto sc = Scenario::parse(text, fileName, words_, error);
    if (!sc) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 2;
    }
    if (!opt->window) return run(*opt, *sc);
    if (!openLive_) {
        std::fprintf(stderr, "error: --window: %s was built without its window\n", program.c_str());
        return 1;
    }
    std::unique_ptr<LiveSession> window = openLive_(board_, *opt, error);
    if (!window) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    return run(*opt, *sc, window.get());
}

int runnerMain(int argc, char** argv, Board& board, Firmware firmware, LiveSessionFactory openLive) {
    Runner runner(board, firmware, std::move(openLive));
    return runner.main(argc, argv);
}

}  // namespace vboard
