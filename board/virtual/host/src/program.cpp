/*
 * Runs a program as a child process and collects its combined output, exit status and CPU time.
 * For firmware runs it adds options that send the serial and board logs into a temporary
 * directory, then reads both logs back into the result. That reading has to happen before the
 * function returns, because the directory is deleted with its owner.
 */
#include "vboard/program.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vboard {

namespace {

// A line such as "  1.500000 power on" gives time 1.5 and text "power on"; a line that does not
// start with a number is skipped.
std::vector<BoardEvent> parseBoardLog(const std::string& text) {
    std::vector<BoardEvent> events;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        BoardEvent e;
        if (!(fields >> e.time)) continue;
        std::getline(fields >> std::ws, e.text);
        events.push_back(e);
    }
    return events;
}

}  // namespace

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& environment,
                         const std::string& directory) {
    ProgramResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return result;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        // The directory changes before the exec, so a relative program path is resolved from the
        // new directory. Exit code 126 reports that it could not be entered, 127 that the exec
        // failed.
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // While the parent holds a write end, read never reports end of file. The output is drained
    // before waiting, since a child blocked on a full pipe would never exit.
    close(pipeFds[1]);
    char buf[4096];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;)
        result.output.append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    // Death by a signal follows the shell's convention: signal 9 gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    result.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return result;
}

// The first event in log order that starts with the prefix wins; -1 means none did.
double FirmwareRun::timeOf(const std::string& prefix) const {
    for (const auto& e : board)
        if (e.text.compare(0, prefix.size(), prefix) == 0) return e.time;
    return -1;
}

FirmwareRun runFirmware(const std::string& program, const RunSetup& setup) {
    TempDir dir;
    std::vector<std::string> args = setup.args;
    args.insert(args.end(),
                {"--quiet", "--serial-log", dir.path("serial.bin"), "--board-log", dir.path("board.log")});
    if (!setup.scenario.empty()) {
        writeFile(dir.path("scenario.txt"), setup.scenario);
        args.insert(args.end(), {"--script", dir.path("scenario.txt")});
    }
    FirmwareRun run;
    const ProgramResult ran =
        runProgram(program, args, setup.environment, setup.inTempDir ? dir.directory() : "");
    run.exitCode = ran.exitCode;
    run.cpuSeconds = ran.cpuSeconds;
    run.serial = readFile(dir.path("serial.bin"));
    run.board = parseBoardLog(readFile(dir.path("board.log")));
    return run;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

TempDir::TempDir() {
    char tmpl[] = "/tmp/t60test.XXXXXX";
    char* d = mkdtemp(tmpl);
    dir_ = d ? d : "/tmp";
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

}  // namespace vboard
