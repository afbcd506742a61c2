/*
 * Holds the pending events in an unsorted list and caches the earliest time in next_, so asking
 * when something is due costs no search. Scheduling, cancelling and running all pass through add()
 * and remove(), which refresh the CPU deadline when that earliest time moves.
 */
#include "vmcu/event.h"

#include <algorithm>

#include "vmcu/cpu.h"
#include "vmcu/poll.h"

namespace vmcu {

Event::~Event() {
    cancel();
}

void Event::scheduleAt(Ticks when) {
    if (pending_) events().remove(*this);
    when_ = when;
    events().add(*this);
}

// Among events due at the same time the lower order_ runs first, so keeping it preserves the
// event's place; zero means it was never queued and needs a turn.
void Event::rescheduleKeepingTurn(Ticks when) {
    if (pending_) events().remove(*this);
    when_ = when;
    events().add(*this, order_ == 0);
}

void Event::scheduleIn(Ticks delay) {
    scheduleAt(now() + delay);
}

void Event::cancel() {
    if (pending_) events().remove(*this);
}

void EventQueue::add(Event& e, bool newTurn) {
    e.pending_ = true;
    if (newTurn) e.order_ = ++counter_;
    events_.push_back(&e);
    if (e.when_ < next_) {
        next_ = e.when_;
        refreshDeadline();
    }
}

void EventQueue::remove(Event& e) {
    e.pending_ = false;
    auto it = std::find(events_.begin(), events_.end(), &e);
    if (it != events_.end()) events_.erase(it);
    if (e.when_ == next_) recompute();
}

void EventQueue::recompute() {
    Ticks next = kNever;
    for (const Event* e : events_) next = std::min(next, e->when_);
    next_ = next;
    refreshDeadline();
}

void EventQueue::runDue(Ticks now) {
    while (next_ <= now) {
        Event* due = nullptr;
        for (Event* e : events_)
            if (e->when_ <= now &&
                (!due || e->when_ < due->when_ || (e->when_ == due->when_ && e->order_ < due->order_)))
                due = e;
        if (!due) {
            recompute();
            break;
        }
        // Taken off the list before its action runs, so the action can schedule the same event
        // again; if that time is not after now, this loop runs it too.
        remove(*due);
        poll::noteActivity();
        due->action_();
    }
}

void EventQueue::clear() {
    for (Event* e : events_) e->pending_ = false;
    events_.clear();
    next_ = kNever;
    refreshDeadline();
}

}  // namespace vmcu
