// Runs a host program (a firmware on the virtual board) as a user would, and reads what it wrote.
#pragma once
#include <string>
#include <vector>

namespace testsupport {

struct ProgramResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// Runs `program` with `args` (no shell involved) and waits for it.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args);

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

  private:
    std::string dir_;
};

}  // namespace testsupport
