/*
 * Starts a host program with fork and execv, collects its output through a pipe and turns its end
 * into an exit code. The file helpers read and write whole files in binary mode, and TempDir gives
 * a test its own directory.
 */
#include "run_program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args) {
    ProgramResult result;
    int pipeFds[2];
    // Without a pipe nothing is started, and the exit code stays -1.
    if (pipe(pipeFds) != 0) return result;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only if execv fails. _exit skips the stdio buffers inherited from the parent,
        // which would otherwise be flushed twice.
        _exit(127);
    }
    // The read loop sees end of file only once every write end is closed, including this one.
    close(pipeFds[1]);
    char buf[4096];
    // Draining comes before waitpid, as a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;)
        result.output.append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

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

}  // namespace testsupport
