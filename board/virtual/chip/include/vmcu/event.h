// Timed events of the virtual board: every model that needs to act at a future moment owns an Event and
// (re)schedules it. The CPU clock runs due events before the next bus access completes.
#pragma once
#include <functional>
#include <vector>

#include "vmcu/time.h"

namespace vmcu {

class Event {
  public:
    explicit Event(std::function<void()> action) : action_(std::move(action)) {}
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void scheduleAt(Ticks when);
    // As scheduleAt, but keeps the turn the event was given when it was first scheduled: among events due at
    // the same tick it runs where it would have run had it been scheduled for `when` back then.
    void rescheduleKeepingTurn(Ticks when);
    void scheduleIn(Ticks delay);
    void cancel();
    bool pending() const { return pending_; }
    Ticks when() const { return when_; }

  private:
    friend class EventQueue;
    std::function<void()> action_;
    Ticks when_ = kNever;
    std::uint64_t order_ = 0;  // ties at the same tick run in scheduling order
    bool pending_ = false;
};

// The pending events; small enough (a few dozen at most) that a flat list beats a heap.
class EventQueue {
  public:
    void add(Event& e, bool newTurn = true);
    void remove(Event& e);
    Ticks nextTime() const { return next_; }
    // Runs every event due at or before `now`, including ones scheduled by the actions themselves.
    void runDue(Ticks now);
    void clear();

  private:
    void recompute();
    std::vector<Event*> events_;
    Ticks next_ = kNever;
    std::uint64_t counter_ = 0;
};

}  // namespace vmcu
