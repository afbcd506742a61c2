// What a run keeps for its summary across the processes of its boots: counts by kind and name (the frames a
// receiver decoded, by mode), the files it wrote, and what failed. One block of memory shared by the board
// process and every boot, set up by the runner before the first boot; without one (a bench, a test of a
// device) the calls only note nothing.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vboard {

class RunRecord {
  public:
    struct Count {
        std::string kind, name;
        std::uint64_t count;
    };

    // The record of this process and the boots it forks from now on; ends it when it goes.
    RunRecord();
    ~RunRecord();
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;

    // In the order first counted.
    std::vector<Count> counts() const;
    std::vector<std::string> files() const;
    std::vector<std::string> failures() const;

    struct Block;  // the shared tables

  private:
    Block* block_ = nullptr;
};

namespace record {
// One more of `name` among the run's `kind` ("rf frames", "MODE 10: Cruise1. (code 11)").
void count(const std::string& kind, const std::string& name, std::uint64_t n = 1);
// A file the run writes (listed once however often written).
void fileWritten(const std::string& path);
// Something that went wrong without stopping the run (a picture that could not be written): the run ends
// with a non-zero exit status.
void failure(const std::string& what);
}  // namespace record

}  // namespace vboard
