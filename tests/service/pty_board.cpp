/*
 * Forks the board program with its output on a pipe, learns the terminal's name from that pipe,
 * then listens on the terminal until the last start-up report has come. An empty port_ marks a
 * failed start, whichever step failed, and ready() tests just that. stop() ends the process group
 * and returns the log; the destructor calls it too, so it has to bear a second call.
 */
#include "pty_board.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "serial_port.h"

namespace service_test {

namespace {

// Bounds on the wall clock, for a host that is busy with other work: none of them is a measurement.
constexpr auto kStartUpLimit = std::chrono::seconds(60);
constexpr const char* kLastStartUpReport = "Sys starting";
// Virtual seconds: the longest run.
constexpr int kRunLimit = 20000;

// Takes one byte at a time, so nothing past the newline is consumed. An empty result means end of
// file or a blank line.
std::string readLine(int fd) {
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

}  // namespace

PtyBoard::PtyBoard(const vboard::TempDir& dir, double speed, const std::string& script)
    : nor_(dir.path("nor.img")), log_(dir.path("board.log")) {
    char speedText[32];
    std::snprintf(speedText, sizeof speedText, "%g", speed);
    const std::vector<std::string> args = {T60_APP_PATH,
                                           "--serial",
                                           "pty",
                                           "--speed",
                                           speedText,
                                           "--script",
                                           script,
                                           "--until",
                                           std::to_string(kRunLimit),
                                           "--nor",
                                           nor_,
                                           "--fram",
                                           dir.path("fram.img"),
                                           "--board-log",
                                           log_};
    int out[2];
    if (::pipe(out) != 0) return;
    const pid_t testPid = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setpgid(0, 0);  // the board and its boots, stopped together
        // A test killed on its time limit runs no destructor: the board must not outlive it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl; a changed parent id shows
        // that it died before.
        if (::getppid() != testPid) ::_exit(127);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The runner names its terminal first of all.
    const std::string prefix = "serial: ";
    // "serial: /dev/pts/3" leaves "/dev/pts/3" in port_. The parent's write end must be closed by
    // now, or a board that exits early would never show as end of file here.
    for (std::string line = readLine(out[0]); !line.empty(); line = readLine(out[0])) {
        if (line.rfind(prefix, 0) == 0) {
            port_ = line.substr(prefix.size());
            break;
        }
    }
    ::close(out[0]);
    if (port_.empty()) return;
    try {
        // Closed again at the end of this block, which leaves the port free for the tool.
        t60svc::SerialPort port(port_, 115200);
        t60svc::Bytes seen;
        const std::string report = kLastStartUpReport;
        const auto deadline = std::chrono::steady_clock::now() + kStartUpLimit;
        // Searches all bytes received so far, as the report may be split between two reads.
        while (std::search(seen.begin(), seen.end(), report.begin(), report.end()) == seen.end())
            if (!port.readSome(seen, deadline)) throw t60svc::ServiceError("no start-up report");
    } catch (const std::exception&) {
        port_.clear();
    }
}

// The negative pid signals the whole group. Resetting pid_ makes a later call skip the kill and
// just read the log again.
std::string PtyBoard::stop() {
    if (pid_ > 0) {
        ::kill(-pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    return vboard::readFile(log_);
}

PtyBoard::~PtyBoard() {
    stop();
}

vboard::ProgramResult runTool(const std::vector<std::string>& args) {
    return vboard::runProgram(T60_SERVICE_PATH, args);
}

}  // namespace service_test
