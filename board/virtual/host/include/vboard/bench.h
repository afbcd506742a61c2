// Code on a board in a test, the way the runner runs each boot: the MCU powers up, the board's devices go
// live, and the code runs as the firmware's main() until it returns or the MCU stops. The test drives and
// reads the board through the board's own objects (keys, memories, lamps, ...), as the runner does.
// Firmware whose static state cannot be reset (the kernel), or that may crash or never return, boots in a
// forked child instead (bootForked), as the runner boots every firmware.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vboard/board.h"
#include "vmcu/event.h"
#include "vmcu/mcu.h"
#include "vmcu/time.h"

namespace vboard {

// An observation the code under test made (see note()), with the virtual time it made it.
struct Note {
    int tag;
    std::int64_t value;
    vmcu::Ticks time;
};

// Notes with their questions.
struct Notes : std::vector<Note> {
    std::vector<Note> with(int tag) const;
    std::vector<std::int64_t> values(int tag) const;
    std::int64_t last(int tag) const;      // the value of the last note with `tag` (-1 if none)
    vmcu::Ticks firstTime(int tag) const;  // the time of the first note with `tag` (kNever if none)
};

// How a boot in a forked child is set up and what it brings back besides its outputs.
struct ChildBoot {
    vmcu::BootConfig config;
    void (*systemInit)() = nullptr;
    // In the child after the power-up, before the firmware runs (set a clock, schedule events, wire a fault).
    std::function<void()> beforeRun;
    // In the child after the boot: bytes to bring back (ForkedBoot::report).
    std::function<std::string()> report;
    // Wall-clock limit of the child: a firmware that hangs the host fails instead of blocking the test.
    unsigned wallSeconds = 60;
};

// What a boot in a forked child left: the parent's bench and board are as before, the memories' contents
// excepted (they are shared with the child).
struct ForkedBoot {
    bool completed = false;  // the child ended its boot and reported; false when it crashed, aborted or hung
    vmcu::StopReason stop = vmcu::StopReason::None;
    std::string serial;            // what the console USART sent in the boot
    std::vector<std::string> log;  // the board log of the boot
    std::string output;            // the child's standard output (the host C library's, e.g. printf)
    Notes notes;
    std::string report;      // what ChildBoot::report returned
    double hostSeconds = 0;  // host processor time of the boot, power-up excluded
};

class Bench {
  public:
    // Takes the board log and the console USART's output; `board` stays the caller's.
    explicit Bench(Board& board);
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // Powers the MCU up (every model in its reset state, virtual time and reset flags from `config`) and
    // attaches the board.
    void powerUp(const vmcu::BootConfig& config = {});
    // Runs `firmware` as main() until it returns (FirmwareExited) or the MCU stops; returns why. The board
    // stays attached until the next power-up or the end of the bench.
    vmcu::StopReason run(const std::function<void()>& firmware, void (*systemInit)() = nullptr);
    vmcu::StopReason boot(const std::function<void()>& firmware, const vmcu::BootConfig& config = {}) {
        powerUp(config);
        return run(firmware);
    }

    // Boots in a child process forked from this one; see ChildBoot and ForkedBoot.
    ForkedBoot bootForked(const std::function<void()>& firmware, const ChildBoot& setup = {});

    // Pauses the run at virtual time `when`: run() or resume() returns StopReason::Paused there with the
    // firmware's whole state kept (tasks, memory, pending events), so one boot can serve many inputs.
    void pauseAt(vmcu::Ticks when);
    // Goes on with the paused firmware until it stops or pauses again.
    vmcu::StopReason resume() { return vmcu::mcu().resume(); }

    // The board log since the bench was set up, one event a line, without the time.
    const std::vector<std::string>& log() const { return log_; }
    bool logged(const std::string& part) const;
    // Every byte the console USART has sent.
    const std::string& serial() const { return serial_; }
    void clearSerial() { serial_.clear(); }
    // Bytes into the console USART's RX, back to back at the line's rate.
    void sendSerial(const std::vector<std::uint8_t>& bytes);
    // What the code under test noted since the bench was set up.
    const Notes& notes() const;

  private:
    Board& board_;
    bool attached_ = false;
    std::vector<std::string> log_;
    std::string serial_;
    std::unique_ptr<vmcu::Event> pause_;
};

// Firmware side: notes an observation with the current virtual time.
void note(int tag, std::int64_t value = 0);
// Firmware side: a busy-wait until virtual time `when` (interrupts are taken meanwhile).
void spinUntil(vmcu::Ticks when);

}  // namespace vboard
