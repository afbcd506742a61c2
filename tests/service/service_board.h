// The remote's firmware on the virtual board as a service computer sees it: frames go in on the serial line
// at given virtual times, and the bytes that come back, the board log and the two memory images are what the
// tests look at.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "byte_pattern.h"
#include "frames.h"
#include "vboard/program.h"

namespace service_test {

using t60svc::Bytes;

constexpr std::size_t kNorSize = 2 * 1024 * 1024;
constexpr std::size_t kFramSize = 1024;
constexpr std::size_t kPage = 256;
// The unit has finished its start-up reports well before this virtual time (the LCD panel's power-up, reset
// and set-up take the first 1.2 s).
constexpr double kQuietAfterStart = 2.7;

struct BoardRun {
    int exitCode = -1;
    Bytes serial;   // everything the unit sent
    Bytes replies;  // what it sent besides its usual start-up output
    Bytes startUp;  // what the same unit sends when left alone
    std::string boardLog;
    Bytes nor;
    Bytes fram;
};

class ServiceBoard {
  public:
    ServiceBoard();
    // Memory contents before the run (default: erased).
    Bytes nor;
    Bytes fram;
    // Bytes into the serial line at virtual second `at`.
    void send(double at, const Bytes& bytes) { inputs_.emplace_back(at, bytes); }
    // A scenario line of the runner's own, e.g. "tap NEXT".
    void input(double at, const std::string& line) { lines_.emplace_back(at, line); }
    BoardRun run(double until);

  private:
    BoardRun runScenario(const std::string& name, const std::string& scenario, double until);
    vboard::TempDir dir_;
    std::vector<std::pair<double, Bytes>> inputs_;
    std::vector<std::pair<double, std::string>> lines_;
};

using test_support::pattern;
Bytes slice(const Bytes& b, std::size_t from, std::size_t n);
Bytes concat(std::initializer_list<Bytes> parts);

}  // namespace service_test
