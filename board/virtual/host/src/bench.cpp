/*
 * Runs firmware on a virtual board, either in this process through run or in a forked child
 * through bootForked. While it runs, the bench gathers the board log lines, the console's bytes
 * and the notes, which sit in one process-wide list so that note() needs no bench at hand. A
 * forked child powers up, runs, and sends what it gathered through a pipe as a byte stream that
 * the parent decodes in the same order. What the firmware prints travels separately, through a
 * temporary file.
 */
#include "vboard/bench.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "vmcu/core_access.h"
#include "vmcu/cpu.h"
#include "vmcu/event.h"
#include "vmcu/periph/usart.h"

namespace vboard {

namespace {

// A plain function pointer cannot carry a closure, so firmwareEntry finds the firmware here. It is
// set only while run() is going.
const std::function<void()>* g_firmware = nullptr;
Notes g_notes;

int firmwareEntry() {
    (*g_firmware)();
    return 0;
}

// Host processor time of this process: the figure a busy host does not inflate.
double processSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The child's report to the parent: fixed-size values and length-prefixed byte strings.
class Writer {
  public:
    // Copies the bytes of v as they lie in memory, so T must hold no pointers. Both ends are the
    // same program, so sizes and byte order agree.
    template <typename T>
    void put(const T& v) {
        data_.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    // The length goes first as eight bytes: "abc" takes 11 bytes in all.
    void text(const std::string& s) {
        put(static_cast<std::uint64_t>(s.size()));
        data_ += s;
    }
    bool send(int fd) const {
        // A write may take only part of the data, so each round goes on from what was accepted.
        for (std::size_t done = 0; done < data_.size();) {
            const ssize_t n = ::write(fd, data_.data() + done, data_.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

  private:
    std::string data_;
};

class Reader {
  public:
    // Keeps a reference, so the string must outlive the reader.
    explicit Reader(const std::string& data) : data_(data) {}
    template <typename T>
    bool get(T& v) {
        // Compares with what is left rather than adding to pos_, so that a huge length in text()
        // cannot wrap around.
        if (data_.size() - pos_ < sizeof v) return false;
        std::memcpy(&v, data_.data() + pos_, sizeof v);
        pos_ += sizeof v;
        return true;
    }
    bool text(std::string& s) {
        std::uint64_t n = 0;
        if (!get(n) || data_.size() - pos_ < n) return false;
        s.assign(data_, pos_, n);
        pos_ += n;
        return true;
    }
    // Bytes left over mean that the two ends disagree about the layout.
    bool done() const { return pos_ == data_.size(); }

  private:
    const std::string& data_;
    std::size_t pos_ = 0;
};

// Ends when the last write end of the pipe is closed, which is why the parent closes its own
// before calling this.
std::string readAll(int fd) {
    std::string data;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) data.append(buf, static_cast<std::size_t>(n));
    return data;
}

}  // namespace

// The log sink is process-wide and the notes are shared, so a new bench takes both over. The
// callbacks capture this and are removed by the destructor.
Bench::Bench(Board& board) : board_(board) {
    vmcu::setBoardLogSink([this](const std::string& line) { log_.push_back(line); });
    g_notes.clear();
    vmcu::usart(board_.consoleUsart()).onTransmit([this](std::uint8_t b, vmcu::Ticks) {
        serial_.push_back(static_cast<char>(b));
    });
}

Bench::~Bench() {
    pause_.reset();
    if (attached_) board_.detach();
    // Nothing of the last boot may still be due: the models' events would outlive the queue at exit.
    vmcu::events().clear();
    vmcu::usart(board_.consoleUsart()).onTransmit(nullptr);
    vmcu::setBoardLogSink(nullptr);
}

// A board still attached from the boot before is detached first, so its parts are attached anew to
// the freshly powered MCU.
void Bench::powerUp(const vmcu::BootConfig& config) {
    if (attached_) board_.detach();
    vmcu::mcu().powerUp(config);
    board_.attach();
    attached_ = true;
}

vmcu::StopReason Bench::run(const std::function<void()>& firmware, void (*systemInit)()) {
    g_firmware = &firmware;
    const vmcu::StopReason reason = vmcu::mcu().run(systemInit, &firmwareEntry);
    g_firmware = nullptr;
    return reason;
}

// The result's completed is set only after the last field was read with nothing left over; each
// earlier return leaves it as constructed.
ForkedBoot Bench::bootForked(const std::function<void()>& firmware, const ChildBoot& setup) {
    ForkedBoot result;
    std::FILE* output = std::tmpfile();
    int fds[2];
    if (!output || ::pipe(fds) != 0) {
        if (output) std::fclose(output);
        return result;
    }
    // Text still buffered at the fork would exist in both processes and come out twice.
    std::fflush(stdout);
    const pid_t pid = ::fork();
    // The child leaves through _exit, so it never returns into the caller's code. The alarm's
    // signal kills a boot that takes too long, which the parent sees as not having exited.
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(::fileno(output), STDOUT_FILENO);
        ::alarm(setup.wallSeconds);
        // The child starts with a copy of whatever the parent had gathered, which must not enter
        // this boot's report.
        log_.clear();
        serial_.clear();
        g_notes.clear();
        g_notes.reserve(4096);  // notes taken in handlers and tasks should not reallocate on the way
        powerUp(setup.config);
        if (setup.beforeRun) setup.beforeRun();
        // Only the run is timed, not the power-up or the setup before it.
        const double begin = processSeconds();
        const vmcu::StopReason stop = run(firmware, setup.systemInit);
        const double hostSeconds = processSeconds() - begin;
        // _exit does not flush stdio buffers.
        std::fflush(stdout);
        // The order of these fields must match the Reader calls below.
        Writer w;
        w.put(stop);
        w.put(hostSeconds);
        w.text(serial_);
        w.put(static_cast<std::uint64_t>(log_.size()));
        for (const auto& line : log_) w.text(line);
        w.put(static_cast<std::uint64_t>(g_notes.size()));
        for (const Note& n : g_notes) w.put(n);
        w.text(setup.report ? setup.report() : std::string());
        ::_exit(w.send(fds[1]) ? 0 : 1);
    }
    ::close(fds[1]);
    // Read before waiting: a child whose report overfills the pipe blocks until someone reads, and
    // waitpid first would hang both.
    const std::string data = pid > 0 ? readAll(fds[0]) : std::string();
    ::close(fds[0]);
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    // Parent and child share one file offset, which the child's printing has moved to the end.
    std::rewind(output);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, output)) > 0;) result.output.append(buf, n);
    std::fclose(output);
    // After a failed boot the printed output is still returned, but the report is not decoded.
    if (pid <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return result;

    Reader r(data);
    std::uint64_t lines = 0, notes = 0;
    if (!r.get(result.stop) || !r.get(result.hostSeconds) || !r.text(result.serial) || !r.get(lines))
        return result;
    result.log.resize(lines);
    for (auto& line : result.log)
        if (!r.text(line)) return result;
    if (!r.get(notes)) return result;
    result.notes.resize(notes);
    for (Note& n : result.notes)
        if (!r.get(n)) return result;
    result.completed = r.text(result.report) && r.done();
    return result;
}

const Notes& Bench::notes() const {
    return g_notes;
}

void Bench::pauseAt(vmcu::Ticks when) {
    if (!pause_) pause_ = std::make_unique<vmcu::Event>([] { vmcu::mcu().pause(); });
    pause_->scheduleAt(when);
}

// Matches any part of a line, case included.
bool Bench::logged(const std::string& part) const {
    for (const auto& line : log_)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

void Bench::sendSerial(const std::vector<std::uint8_t>& bytes) {
    vmcu::usart(board_.consoleUsart()).receive(bytes.data(), bytes.size());
}

std::vector<Note> Notes::with(int tag) const {
    std::vector<Note> out;
    for (const Note& n : *this)
        if (n.tag == tag) out.push_back(n);
    return out;
}

std::vector<std::int64_t> Notes::values(int tag) const {
    std::vector<std::int64_t> out;
    for (const Note& n : *this)
        if (n.tag == tag) out.push_back(n.value);
    return out;
}

// Searches from the newest back. A result of -1 can also be a noted value.
std::int64_t Notes::last(int tag) const {
    for (auto n = rbegin(); n != rend(); ++n)
        if (n->tag == tag) return n->value;
    return -1;
}

vmcu::Ticks Notes::firstTime(int tag) const {
    for (const Note& n : *this)
        if (n.tag == tag) return n.time;
    return vmcu::kNever;
}

void note(int tag, std::int64_t value) {
    g_notes.push_back({tag, value, vmcu::now()});
}

// Relies on nop() to move virtual time on; returns at once when the moment has passed.
void spinUntil(vmcu::Ticks when) {
    while (vmcu::now() < when) vmcu::nop();
}

}  // namespace vboard
