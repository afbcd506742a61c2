// Keeps virtual time from running ahead of the wall clock by more than a millisecond: at X times the wall
// clock (--speed X), 1 being real time. Without a speed the run goes as fast as the host does.
//
// A board that falls behind (a busy host) goes on at the pace from where it is rather than racing to catch
// up: a peer on the serial terminal answers in wall time, and a burst of virtual time would run out the
// unit's time-outs before it could.
#pragma once
#include <cstdint>

#include "vmcu/event.h"

namespace vboard {

class Pacer {
  public:
    explicit Pacer(double speed);
    // The wall-clock moment at which virtual time 0 began; set once by the board process.
    static void startWallClock();
    void start();

  private:
    void pace();
    double speed_;
    double lagNs_ = 0;  // wall time the board fell behind and does not make up
    vmcu::Event tick_;
};

}  // namespace vboard
