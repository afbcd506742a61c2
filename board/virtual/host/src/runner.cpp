#include "vboard/runner.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "hex_bytes.h"
#include "pacer.h"
#include "serial_link.h"
#include "vboard/firmware_console.h"
#include "vboard/live_session.h"
#include "vboard/output_file.h"
#include "vboard/vcd.h"
#include "vboard/window.h"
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
};

std::string stamp(Ticks t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%11.6f ", vmcu::toSeconds(t));
    return buf;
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

Runner::Runner(Board& board, Firmware firmware) : board_(board), firmware_(firmware) {
    words_ = board.scenarioWords();
    words_.push_back({"serial", "<hex bytes>", "bytes into the serial port's RX at the line's baud rate",
                      [this](const std::vector<std::string>& args, Ticks at, std::vector<Step>& out) {
                          const auto bytes = parseHexWords(args);
                          if (!bytes) return std::string("serial takes hex bytes, two digits each");
                          out.push_back({at, 0, [this, bytes = *bytes] { sendSerial(bytes); }});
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
    if (boot_) vmcu::mcu().stop(vmcu::StopReason::TimeLimit);
}

int Runner::run(const Options& opt, const Scenario& sc, LiveSession* live) {
    std::string error;
    Outputs out;
    error = out.serialLog.open(opt.serialLog);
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
    if (error.empty()) error = board_.prepare();
    if (error.empty() && live) error = live->open();
    if (!error.empty()) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    std::vector<vmcu::Pin> traced;
    for (const auto& pin : opt.tracePins) traced.push_back(*vmcu::Pin::parse(pin));

    auto* shared = static_cast<SharedState*>(
        mmap(nullptr, sizeof(SharedState), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (shared == MAP_FAILED) {
        std::perror("shared state");
        return 1;
    }
    new (shared) SharedState{};
    Pacer::startWallClock();
    std::fflush(nullptr);

    // The scenario's steps up to `t` change the board's inputs in this process too, so that each boot starts
    // with the inputs as they stand and the runner knows when power comes back.
    const std::vector<Step>& steps = sc.steps;
    std::size_t applied = 0;
    auto applyUntil = [&](Ticks t) {
        while (applied < steps.size() && steps[applied].at <= t) steps[applied++].apply();
    };

    Ticks start = 0;
    std::uint32_t flags = vmcu::resetflag::kPor | vmcu::resetflag::kPin;
    int status = 0;
    for (;;) {
        applyUntil(start);
        if (flags & vmcu::resetflag::kPor) {
            // Off: wait for the first moment something powers the unit: a scenario step, or someone at the
            // window until they close it.
            while (!stopped_ && !board_.externalPower()) {
                const Ticks next = applied < steps.size() ? steps[applied].at : vmcu::kNever;
                if (live && !live->ended() && start < opt.until) {
                    start = live->whileOff(start, std::min(next, opt.until));
                } else if (next < opt.until) {
                    start = next;
                } else {
                    break;
                }
                applyUntil(start);
                if (live && live->ended()) break;
            }
            if (stopped_ || !board_.externalPower() || (live && live->ended())) break;
        }
        ++shared->boots;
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
            vmcu::setBoardLogSink([fd = out.boardLogFd](const std::string& line) {
                std::string text = stamp(vmcu::now()) + line + "\n";
                if (fd >= 0) writeAll(fd, text.data(), text.size());
            });
            vmcu::mcu().powerUp({start, flags, opt.until});
            if (!opt.uidHex.empty()) {
                vmcu::UniqueId::Bytes uid{};
                for (std::size_t i = 0; i < uid.size(); ++i)
                    uid[i] = static_cast<std::uint8_t>(std::stoi(opt.uidHex.substr(2 * i, 2), nullptr, 16));
                vmcu::uniqueId().set(uid);
            }
            Boot boot(out, vmcu::usart(board_.consoleUsart()), opt.speed, live);
            boot_ = &boot;
            std::unique_ptr<VcdWriter> vcd;
            std::FILE* vcdFile = out.vcd.isOpen() ? fdopen(dup(out.vcd.fd()), "w") : nullptr;
            if (vcdFile) vcd = std::make_unique<VcdWriter>(vcdFile, traced, shared->boots == 1);
            boot.serial.attach();
            board_.attach();
            boot.pacer.start();

            // The scenario's inputs from now on, each at its moment. One event walks through them (a long
            // scenario would otherwise fill the event queue with thousands of entries, each scheduling then
            // costing a walk through them all). It keeps the turn it gets here, so the steps due at a tick
            // still run together, in order, before what the run schedules later for that tick.
            std::size_t nextStep = applied;
            vmcu::Event stepper([&] {
                const Ticks due = steps[nextStep].at;
                while (nextStep < steps.size() && steps[nextStep].at == due) steps[nextStep++].apply();
                if (nextStep < steps.size()) stepper.rescheduleKeepingTurn(steps[nextStep].at);
            });
            if (nextStep < steps.size()) stepper.scheduleAt(steps[nextStep].at);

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
            std::fprintf(stderr, "error: the virtual board crashed (status %d)\n", wstatus);
            status = 1;
            break;
        }
        start = shared->now;
        const vmcu::StopReason why = shared->stop;
        if (why == vmcu::StopReason::SoftwareReset)
            flags = vmcu::resetflag::kSoft | vmcu::resetflag::kPin;
        else if (why == vmcu::StopReason::WatchdogReset)
            flags = vmcu::resetflag::kIwdg | vmcu::resetflag::kPin;
        else if (why == vmcu::StopReason::PowerOff)
            flags = vmcu::resetflag::kPor | vmcu::resetflag::kPin;
        else
            break;  // time limit, stop, halted or the firmware returned
    }
    out.pty.close(opt.serialLink);
    munmap(shared, sizeof(SharedState));
    return status;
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
    std::unique_ptr<LiveSession> window = openWindow(
        board_, WindowOptions{opt->windowScale, opt->mute, opt->speed > 0 ? opt->speed : 1}, error);
    if (!window) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    return run(*opt, *sc, window.get());
}

int runnerMain(int argc, char** argv, Board& board, Firmware firmware) {
    Runner runner(board, firmware);
    return runner.main(argc, argv);
}

}  // namespace vboard
