// Run control of the virtual MCU: booting the firmware, resets, power and the end of a run.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "vmcu/time.h"

namespace vmcu {

class FirmwareImage;

// Why the MCU stopped running its firmware.
enum class StopReason {
    None,
    TimeLimit,       // the run reached its end time
    SoftwareReset,   // SYSRESETREQ
    WatchdogReset,   // IWDG expiry
    PowerOff,        // supply removed
    Halted,          // nothing will ever happen again (no events, no deliverable exception)
    FirmwareExited,  // main() returned
    Paused,          // pause() was called; resume() goes on from there
    LockUp,          // the core locked up (a fault while handling a hard fault)
};

const char* toString(StopReason r);

// Reset flags as RCC CSR reports them at the next start (bits 24..31 of RCC_CSR).
namespace resetflag {
inline constexpr std::uint32_t kBor = 1u << 25;
inline constexpr std::uint32_t kPin = 1u << 26;
inline constexpr std::uint32_t kPor = 1u << 27;
inline constexpr std::uint32_t kSoft = 1u << 28;
inline constexpr std::uint32_t kIwdg = 1u << 29;
inline constexpr std::uint32_t kWwdg = 1u << 30;
inline constexpr std::uint32_t kLpwr = 1u << 31;
}  // namespace resetflag

struct BootConfig {
    Ticks startTime = 0;           // virtual time at which this boot starts
    std::uint32_t resetFlags = 0;  // RCC CSR reset flags seen by the firmware
    Ticks until = kNever;          // the run ends at this virtual time
};

class Mcu {
  public:
    // Resets every model to its reset state and prepares a boot; devices attach after this.
    void powerUp(const BootConfig& cfg);
    // Runs the firmware (reset handler: SystemInit, then entry) until it stops; returns why.
    StopReason run(void (*systemInit)(), int (*entry)());
    // Runs a firmware image on the emulated core instead (vmcu/image.h), from its reset vector.
    StopReason run(const FirmwareImage& image);
    // Called by models and devices: ends the running boot (from any context, including handlers).
    [[noreturn]] void stop(StopReason reason);
    // Called from the firmware's side (an event): hands control back to the caller of run() or resume(),
    // which returns Paused. The firmware stays exactly as it is, mid-instruction, until resume().
    void pause();
    // Goes on with a paused firmware until it stops or pauses again; returns why. Without a paused firmware
    // it returns the last stop reason at once.
    StopReason resume();
    StopReason stopReason() const { return reason_; }

  private:
    StopReason reason_ = StopReason::None;
};

Mcu& mcu();

// Implemented by the RCC model: the reset flags that RCC_CSR shows after the coming boot.
void setResetFlags(std::uint32_t flags);

// Diagnostic output of the board (an access no model covers, a device event); goes to the board log.
void boardLog(const std::string& line);
void setBoardLogSink(std::function<void(const std::string&)> sink);

}  // namespace vmcu
