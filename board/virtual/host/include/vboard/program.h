// A firmware's host program (or a tool) run the way a user runs it from the shell, for tests: the runner's
// own entry point in a process of its own, and what it printed and wrote.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace vboard {

struct ProgramResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
    double cpuSeconds =
        0;  // host processor time of the program and of the processes it waited for (its boots)
};

// Runs `program` with `args` (no shell involved) and waits for it; `environment` adds variables it sees;
// `directory`, when given, is its working directory.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& environment = {},
                         const std::string& directory = {});

// One line of the board log: "<seconds> <text>".
struct BoardEvent {
    double time;       // virtual seconds
    std::string text;  // e.g. "stop: software reset"
};

struct FirmwareRun {
    int exitCode = -1;
    std::string serial;  // every byte the console USART sent
    std::vector<BoardEvent> board;
    double cpuSeconds = 0;  // host processor time of the program and its boots

    // Virtual time of the first board event whose text starts with `prefix`; negative when there is none.
    double timeOf(const std::string& prefix) const;
};

struct RunSetup {
    std::vector<std::string> args;  // the runner's options besides the output files and the scenario
    std::string scenario;           // scenario text; empty: the board's default scenario
    std::vector<std::pair<std::string, std::string>> environment;  // variables the program sees
    bool inTempDir =
        false;  // the program works in the run's temporary directory (what it writes goes with it)
};

// Runs a firmware's host program quietly, with its serial log and board log in a temporary directory.
FirmwareRun runFirmware(const std::string& program, const RunSetup& setup);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

// A fresh, empty directory for one test's files, removed again when it goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    const std::string& directory() const { return dir_; }

  private:
    std::string dir_;
};

}  // namespace vboard
