#include "session.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "board_io.h"
#include "devices.h"
#include "vmcu/cpu.h"
#include "vmcu/event.h"
#include "vmcu/mcu.h"

// The firmware's console hook, when it has one: where its C library output goes on the chip.
extern "C" int board_write(int fd, const char* data, int len) __attribute__((weak));

namespace vboard {

namespace {

using vmcu::Ticks;

// What outlives a boot, in memory shared with the boot's child process.
struct SharedState {
    Ticks now = 0;
    vmcu::StopReason stop = vmcu::StopReason::None;
    std::int64_t wallStartNs = 0;
    unsigned boots = 0;
};

std::int64_t wallNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void writeAll(int fd, const void* data, std::size_t n) {
    auto* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

std::string stamp(Ticks t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%11.6f ", vmcu::toSeconds(t));
    return buf;
}

// The files and links a run writes, opened once by the board process and shared by every boot.
struct Outputs {
    int serialLog = -1;
    int boardLog = -1;
    int vcd = -1;
    int ptyMaster = -1;
    std::string ptyPath;
};

// The power circuit: the MCU has power while the power key is held, the latch line PA15 is pulled low, or a
// charger is connected (and the battery is in). Released, the supply holds up for a short while, long enough
// for a reset to reach the firmware's own latching.
class PowerCircuit {
  public:
    static constexpr Ticks kHoldUp = 20 * vmcu::kTicksPerMs;

    explicit PowerCircuit(InputState& inputs)
        : inputs_(inputs), loss_([] { vmcu::mcu().stop(vmcu::StopReason::PowerOff); }) {}

    void attach() {
        io::drive("PA15", io::Drive::WeakHigh);  // latch pull-up: released means off
        io::watch("PA15", [this](bool) { evaluate(); });
        applyInputs();
    }
    void applyInputs() {
        // The power key reads 1 while pressed; the board pulls it down otherwise.
        io::drive("PB10", inputs_.pressed(Key::Power) ? io::Drive::High : io::Drive::WeakLow);
        // The charger pulls its status line low while charging.
        io::drive("PA8", inputs_.charger ? io::Drive::Low : io::Drive::None);
        if (!inputs_.supply) vmcu::mcu().stop(vmcu::StopReason::PowerOff);
        evaluate();
    }

  private:
    void evaluate() {
        bool held = inputs_.externalPower() || !io::level("PA15");
        if (held)
            loss_.cancel();
        else if (!loss_.pending())
            loss_.scheduleIn(kHoldUp);
    }
    InputState& inputs_;
    vmcu::Event loss_;
};

// USART1 to the serial log and the pseudo-terminal; bytes from the scenario or the terminal go in at the
// line's own pace.
class SerialLink {
  public:
    explicit SerialLink(const Outputs& out) : out_(out), poll_([this] { pollPty(); }) {}

    void attach() {
        io::onSerialTx([this](std::uint8_t b) {
            txBuffer_.push_back(static_cast<char>(b));
            if (out_.ptyMaster >= 0) writeAll(out_.ptyMaster, &b, 1);
            if (txBuffer_.size() >= 4096) flush();
        });
        if (out_.ptyMaster >= 0) poll_.scheduleIn(vmcu::kTicksPerMs);
    }
    void send(const std::vector<std::uint8_t>& bytes) { io::serialSend(bytes); }
    void flush() {
        if (out_.serialLog >= 0 && !txBuffer_.empty())
            writeAll(out_.serialLog, txBuffer_.data(), txBuffer_.size());
        txBuffer_.clear();
    }

  private:
    void pollPty() {
        std::uint8_t buf[256];
        ssize_t n = ::read(out_.ptyMaster, buf, sizeof buf);
        if (n > 0) send(std::vector<std::uint8_t>(buf, buf + n));
        flush();
        poll_.scheduleIn(vmcu::kTicksPerMs);
    }
    const Outputs& out_;
    std::string txBuffer_;
    vmcu::Event poll_;
};

// Keeps virtual time from running ahead of the wall clock.
class Pacer {
  public:
    explicit Pacer(std::int64_t wallStartNs) : wallStart_(wallStartNs), tick_([this] { pace(); }) {}
    void start() { tick_.scheduleIn(vmcu::kTicksPerMs); }

  private:
    void pace() {
        std::int64_t ahead = static_cast<std::int64_t>(vmcu::now() * 10) - (wallNs() - wallStart_);
        if (ahead > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(ahead));
        tick_.scheduleIn(vmcu::kTicksPerMs);
    }
    std::int64_t wallStart_;
    vmcu::Event tick_;
};

// The state of the scenario's inputs at `t`, counting every event at or before `t`.
InputState inputsAt(const Scenario& sc, Ticks t, bool bench) {
    InputState s;
    s.bench = bench;
    for (const auto& e : sc.events)
        if (e.at <= t) s.apply(e);
    return s;
}

// The earliest moment at or after `from` when something powers the unit, if any before `until`.
std::optional<Ticks> nextPowerOn(const Scenario& sc, Ticks from, Ticks until, bool bench) {
    InputState s = inputsAt(sc, from, bench);
    if (s.stopped) return std::nullopt;
    if (s.externalPower()) return from;
    for (const auto& e : sc.events) {
        if (e.at <= from) continue;
        if (e.at >= until) break;
        s.apply(e);
        if (s.stopped) return std::nullopt;
        if (s.externalPower()) return e.at;
    }
    return std::nullopt;
}

std::string resetText(std::uint32_t flags) {
    if (flags & vmcu::resetflag::kSoft) return "software reset";
    if (flags & vmcu::resetflag::kIwdg) return "watchdog reset";
    return "power on";
}

// The firmware's printf output goes where it goes on the chip: to its console hook (the serial send queue).
void routeStdoutToFirmware() {
    if (!&board_write) return;
    cookie_io_functions_t io{};
    io.write = [](void*, const char* data, size_t size) -> ssize_t {
        return board_write(1, data, static_cast<int>(size));
    };
    if (std::FILE* console = fopencookie(nullptr, "w", io)) {
        setvbuf(console, nullptr, _IONBF, 0);
        stdout = console;
    }
}

// One boot, in the child process. Never returns.
[[noreturn]] void boot(const Firmware& fw, const Options& opt, const Scenario& sc, Devices& devices,
                       const Outputs& out, SharedState& shared, Ticks start, std::uint32_t flags) {
    vmcu::setBoardLogSink([&out](const std::string& line) {
        std::string text = stamp(vmcu::now()) + line + "\n";
        if (out.boardLog >= 0) writeAll(out.boardLog, text.data(), text.size());
    });
    vmcu::mcu().powerUp({start, flags, opt.until});
    if (!opt.uidHex.empty()) {
        std::vector<std::uint8_t> uid;
        for (std::size_t i = 0; i < 24; i += 2)
            uid.push_back(static_cast<std::uint8_t>(std::stoi(opt.uidHex.substr(i, 2), nullptr, 16)));
        io::setUniqueId(uid);
    }

    InputState inputs = inputsAt(sc, start, devices.benchSupply());
    PowerCircuit power(inputs);
    SerialLink serial(out);
    Pacer pacer(shared.wallStartNs);
    if (out.vcd >= 0) io::traceVcd(out.vcd, opt.tracePins, shared.boots == 1);
    power.attach();
    serial.attach();
    devices.attach(inputs);
    if (opt.realtime) pacer.start();

    // The scenario's inputs from now on, each at its moment.
    std::vector<std::unique_ptr<vmcu::Event>> pending;
    for (const auto& e : sc.events) {
        if (e.at <= start) continue;
        const ScenarioEvent* ev = &e;
        pending.push_back(std::make_unique<vmcu::Event>([ev, &inputs, &power, &serial, &devices] {
            inputs.apply(*ev);
            switch (ev->kind) {
                case ScenarioEvent::Kind::Serial:
                    serial.send(ev->bytes);
                    break;
                case ScenarioEvent::Kind::Stop:
                    vmcu::mcu().stop(vmcu::StopReason::TimeLimit);
                default:
                    break;
            }
            devices.input(*ev, inputs);
            power.applyInputs();
        }));
        pending.back()->scheduleAt(e.at);
    }

    vmcu::boardLog(resetText(flags));
    routeStdoutToFirmware();
    vmcu::StopReason reason = vmcu::mcu().run(fw.systemInit, fw.entry);
    shared.now = vmcu::now();
    shared.stop = reason;
    if (reason != vmcu::StopReason::TimeLimit) vmcu::boardLog(std::string("stop: ") + vmcu::toString(reason));
    serial.flush();
    devices.finish();
    io::finishVcd();
    std::fflush(nullptr);
    _exit(0);
}

int openOutput(const std::string& path, std::string& error) {
    if (path.empty()) return -1;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) error = path + ": " + std::strerror(errno);
    return fd;
}

bool openPty(Outputs& out, const std::string& link, std::string& error) {
    out.ptyMaster = posix_openpt(O_RDWR | O_NOCTTY);
    if (out.ptyMaster < 0 || grantpt(out.ptyMaster) != 0 || unlockpt(out.ptyMaster) != 0) {
        error = std::string("pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    out.ptyPath = ptsname(out.ptyMaster);
    // Raw bytes both ways: the maintenance protocol is binary.
    int slave = ::open(out.ptyPath.c_str(), O_RDWR | O_NOCTTY);
    if (slave >= 0) {
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        ::close(slave);
    }
    int flags = fcntl(out.ptyMaster, F_GETFL);
    fcntl(out.ptyMaster, F_SETFL, flags | O_NONBLOCK);
    if (!link.empty()) {
        ::unlink(link.c_str());
        if (::symlink(out.ptyPath.c_str(), link.c_str()) != 0) {
            error = link + ": " + std::strerror(errno);
            return false;
        }
    }
    std::printf("serial: %s\n", out.ptyPath.c_str());
    std::fflush(stdout);
    return true;
}

}  // namespace

int runSession(const Firmware& fw, const Options& opt, const Scenario& sc) {
    std::string error;
    Outputs out;
    out.serialLog = openOutput(opt.serialLog, error);
    if (error.empty()) out.vcd = openOutput(opt.vcd, error);
    if (error.empty())
        out.boardLog =
            opt.boardLog.empty() ? (opt.quiet ? -1 : STDOUT_FILENO) : openOutput(opt.boardLog, error);
    for (const auto& pin : opt.tracePins)
        if (error.empty() && !io::validPin(pin)) error = "--trace: unknown pin '" + pin + "'";
    if (error.empty() && opt.serialPty) openPty(out, opt.serialLink, error);
    std::unique_ptr<Devices> devices = makeDevices(fw.product);
    if (error.empty()) error = devices->prepare(opt);
    if (!error.empty()) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }

    auto* shared = static_cast<SharedState*>(
        mmap(nullptr, sizeof(SharedState), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (shared == MAP_FAILED) {
        std::perror("shared state");
        return 1;
    }
    new (shared) SharedState{};
    shared->wallStartNs = wallNs();
    std::fflush(nullptr);

    Ticks start = 0;
    std::uint32_t flags = vmcu::resetflag::kPor | vmcu::resetflag::kPin;
    int status = 0;
    for (;;) {
        if (flags & vmcu::resetflag::kPor) {
            auto on = nextPowerOn(sc, start, opt.until, devices->benchSupply());
            if (!on) break;
            start = *on;
        }
        ++shared->boots;
        pid_t pid = fork();
        if (pid < 0) {
            std::perror("fork");
            return 1;
        }
        if (pid == 0) boot(fw, opt, sc, *devices, out, *shared, start, flags);
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) {
            std::fprintf(stderr, "error: the virtual board crashed (status %d)\n", wstatus);
            status = 1;
            break;
        }
        start = shared->now;
        vmcu::StopReason why = shared->stop;
        if (why == vmcu::StopReason::SoftwareReset)
            flags = vmcu::resetflag::kSoft | vmcu::resetflag::kPin;
        else if (why == vmcu::StopReason::WatchdogReset)
            flags = vmcu::resetflag::kIwdg | vmcu::resetflag::kPin;
        else if (why == vmcu::StopReason::PowerOff)
            flags = vmcu::resetflag::kPor | vmcu::resetflag::kPin;
        else
            break;  // time limit, stop, halted or the firmware returned
    }
    if (out.serialLog >= 0) ::close(out.serialLog);
    if (out.vcd >= 0) ::close(out.vcd);
    if (!opt.serialLink.empty()) ::unlink(opt.serialLink.c_str());
    munmap(shared, sizeof(SharedState));
    return status;
}

int runnerMain(int argc, char** argv, const Firmware& fw) {
    std::string error;
    bool help = false;
    auto opt = parseOptions(argc, argv, error, help);
    std::string program = argc > 0 ? argv[0] : "firmware";
    if (help) {
        std::fputs(usage(program).c_str(), stdout);
        return 0;
    }
    if (!opt) {
        std::fprintf(stderr, "error: %s\n(see %s --help)\n", error.c_str(), program.c_str());
        return 2;
    }
    Scenario sc = Scenario::powerKeyStart();
    if (!opt->script.empty()) {
        std::ifstream in(opt->script);
        if (!in) {
            std::fprintf(stderr, "error: %s: cannot read the script\n", opt->script.c_str());
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        auto parsed = Scenario::parse(text.str(), opt->script, error);
        if (!parsed) {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            return 2;
        }
        sc = *parsed;
    }
    return runSession(fw, *opt, sc);
}

}  // namespace vboard
