// Keeps virtual time from running ahead of the wall clock by more than a millisecond: at X times the wall
// clock (--speed X), 1 being real time. Without a speed the run goes as fast as the host does.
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
    vmcu::Event tick_;
};

}  // namespace vboard
