// Someone at the board while it runs (the window): lets virtual time run only as far as it grants, puts
// inputs in between, and watches the board. The runner calls it from both of its sides: the board process,
// which outlives the boots and serves the session while a boot runs or while the unit is off, and each boot's
// process, where the devices are live.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "vmcu/time.h"

namespace vboard {

class LiveSession {
  public:
    virtual ~LiveSession() = default;

    // Board process, once before the first boot. Returns an error text, or "".
    virtual std::string open() = 0;
    // Board process, after open(): where the session's own actions go in the board log (pausing, pictures
    // saved), at the virtual time they happen.
    virtual void setBoardLog(std::function<void(vmcu::Ticks, const std::string&)> log) { (void)log; }
    // Boot process, with the board attached: from here on virtual time runs only as far as the session lets
    // it.
    virtual void bootStarted() = 0;
    // Boot process: a byte the board's console has sent.
    virtual void consoleByte(std::uint8_t byte) = 0;
    // Boot process: the boot has ended; the board is still attached.
    virtual void bootEnded() = 0;
    // Board process while the boot in process `boot` runs: serves it until it has ended; returns its wait
    // status.
    virtual int serveBoot(pid_t boot) = 0;
    // Board process while nothing powers the unit, at virtual time `now`: lets time run on until `limit`,
    // until an input powers the board, or until the session ends. Returns the virtual time reached.
    virtual vmcu::Ticks whileOff(vmcu::Ticks now, vmcu::Ticks limit) = 0;
    // The person has ended the run (closed the window); the runner ends it as the scenario's stop does.
    virtual bool ended() const = 0;
};

}  // namespace vboard
