// A run of a firmware on a virtual board: boots, resets and power cycles in virtual time, driven by a
// scenario.
//
// The board process keeps the state that outlives a boot (virtual time, the reset flags for the next start,
// the non-volatile images, the output files and the serial link). Each boot of the MCU runs in a child
// forked from that pristine process, so the firmware starts with fresh memory as after a real reset.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vboard/board.h"
#include "vboard/live_session.h"
#include "vboard/options.h"
#include "vboard/run_record.h"
#include "vboard/scenario.h"

namespace vboard {

struct Firmware {
    void (*systemInit)() = nullptr;  // the reset handler's clock set-up; may be null
    int (*entry)() = nullptr;        // the firmware's main
};

// Opens someone's session at the board for --window (the window, which lives above the runner and is handed
// down by the program's main); null with `error` set when it cannot.
using LiveSessionFactory =
    std::function<std::unique_ptr<LiveSession>(Board& board, const Options& options, std::string& error)>;

class Runner {
  public:
    Runner(Board& board, Firmware firmware, LiveSessionFactory openLive = {});

    // The scenario words of this run: the board's, then the runner's own (serial, stop).
    const std::vector<ScenarioWord>& scenarioWords() const { return words_; }
    // Runs the firmware as the options say, through the scenario, with someone at the board when `live` is
    // given (it then paces virtual time); returns the process exit code.
    int run(const Options& options, const Scenario& scenario, LiveSession* live = nullptr);
    // The whole program: options, scenario, run.
    int main(int argc, char** argv);

  private:
    struct Boot;
    void sendSerial(const std::vector<std::uint8_t>& bytes);
    void stop();
    // Takes the player's next step: tells `log` what it does and applies it. Without `log` the step is taken
    // again after a boot took it: an input is applied without a word, an output not at all.
    void take(ScenarioPlayer& player, const std::function<void(const std::string&)>& log);
    // The lines that end a run: times, how it ended, the starts and what the board and the outputs counted.
    std::string summary(vmcu::Ticks end, double wallSeconds, const std::string& ended,
                        const std::map<std::string, unsigned>& starts, const RunRecord& record) const;

    Board& board_;
    Firmware firmware_;
    LiveSessionFactory openLive_;
    std::vector<ScenarioWord> words_;
    Boot* boot_ = nullptr;  // the running boot, in a boot's process only
    bool stopped_ = false;  // the scenario's stop has come
    int stepLine_ = 0;      // the scenario line of the step being taken
    int stopLine_ = 0;      // the line of the stop that ended the run
};

// main() of a firmware's host build; `openLive` opens the window for --window.
int runnerMain(int argc, char** argv, Board& board, Firmware firmware, LiveSessionFactory openLive = {});

}  // namespace vboard
