#include "vmcu/poll.h"

#include <algorithm>
#include <array>

#include "vmcu/cpu.h"
#include "vmcu/exceptions.h"
#include "vmcu/mcu.h"
#include "vmcu/reg.h"

namespace vmcu {

namespace {

// Looking costs a slow path per access, so after a look that found nothing the next one waits, twice as long
// each time up to the longest pause. A look that found a wait starts the next one soon.
constexpr Ticks kFirstPause = 2 * kTicksPerUs;
constexpr Ticks kLongestPause = 10 * kTicksPerMs;
// A look ends without result after this many accesses that repeat no pass, or this much virtual time without
// progress.
constexpr unsigned kLookAccesses = 128;
constexpr Ticks kLookSpan = kTicksPerMs;

// Longest loop pass recognised, in accesses.
constexpr unsigned kLongestPass = 32;
// A pass must repeat this often before passes are skipped: a loop that counts identical passes (a GPIO
// set-up walking over pins that already have their mode, the start-up's power-key hold loop of 100 000
// passes) ends before. After that, no more passes are skipped at a time than have gone by in a row.
constexpr unsigned kPassesBeforeSkip = 1u << 17;

// Back-to-back reads of a counting register before they are spaced out.
constexpr unsigned kCounterReadsBeforeStepping = 4;

struct Record {
    const Reg32* reg = nullptr;
    std::uint32_t value = 0;
    poll::Access kind = poll::Access::Read;
    Ticks gap = 0;  // virtual time since the access before
    bool operator==(const Record& o) const {
        return reg == o.reg && value == o.value && kind == o.kind && gap == o.gap;
    }
};

class Watcher {
  public:
    bool enabled = true;
    PollStats stats;
    std::uint64_t activity = 0;

    // Kept in poll::g_deadline, which the clock reads at every change of the deadline.
    void publishDeadline() const { poll::g_deadline = !enabled ? kNever : looking_ ? 0 : lookAt_; }
    bool looking() const { return looking_; }

    void reset() {
        stopCounterWait();
        looking_ = false;
        pause_ = kFirstPause;
        lookAt_ = now() + pause_;
        stats = {};
        publishDeadline();
    }

    void atDeadline() {
        if (!enabled) return;
        if (!looking_) {
            if (now() >= lookAt_) startLook();
        } else if (now() - progressAt_ > kLookSpan) {
            endLook();
        }
    }

    // The read of a counter being waited on when something falls due before it (the register slow path takes
    // the other reads itself): the read comes no later than that moment, as between two reads on the chip.
    void beforeRead(const Reg32& reg) {
        if (!looking_ || poll::g_counterWait.reg != &reg || exceptions().deliverable()) return;
        const Ticks t = now();
        const Ticks target = std::min(t + poll::counterStep(t), std::max(t, events().nextTime()));
        if (target == t) return;
        g_clock.now = target;
        progress();
    }

    void afterAccess(const Reg32& reg, poll::Access kind, std::uint32_t value, bool repeats) {
        if (!looking_) return;
        if (activity != activitySeen_) {
            activitySeen_ = activity;
            sinceActivity_ = 0;
        }
        const Ticks t = now();
        if (kind == poll::Access::Read && reg.owner() && reg.owner()->countsTime(reg.index())) {
            if (counter_ == &reg) {
                if (++counterReads_ == kCounterReadsBeforeStepping) {
                    poll::g_counterWait = {&reg, counterSince_};
                    ++stats.counterWaits;
                    progress();
                }
            } else {
                stopCounterWait();
                counter_ = &reg;
                counterReads_ = 1;
                counterSince_ = t;
            }
            forgetPasses(t);  // a counter never reads the same twice: no pass repeats through it
            return;
        }
        stopCounterWait();
        if (!repeats || t - progressAt_ > kLookSpan) return endLook();
        const bool repeating = record({&reg, value, kind, t - last_});
        last_ = t;
        if (repeating) progressAt_ = t;
        if (period_ && run_ >= (kPassesBeforeSkip - 1) * period_ && sinceActivity_ >= period_)
            skipPasses();
        else if (!repeating && ++unproductive_ > kLookAccesses)
            endLook();
    }

  private:
    void stopCounterWait() {
        counter_ = nullptr;
        poll::g_counterWait = {};
    }

    void startLook() {
        looking_ = true;
        publishDeadline();
        progressAt_ = now();
        unproductive_ = 0;
        stopCounterWait();
        activitySeen_ = activity;
        sinceActivity_ = 0;
        forgetPasses(now());
    }

    void endLook() {
        looking_ = false;
        pause_ = productive_ ? kFirstPause : std::min(2 * pause_, kLongestPause);
        productive_ = false;
        lookAt_ = now() + pause_;
        stopCounterWait();
        publishDeadline();
    }

    void progress() {
        productive_ = true;
        progressAt_ = now();
        unproductive_ = 0;
    }

    void forgetPasses(Ticks t) {
        count_ = 0;
        period_ = run_ = 0;
        skippedPasses_ = 0;
        last_ = t;
    }

    const Record& back(unsigned i) const { return ring_[(count_ - 1 - i) % ring_.size()]; }

    // Keeps the shortest pass length with which the latest accesses repeat, and how many of the latest
    // accesses in a row equal the one a pass earlier; true when `r` continues such a run.
    bool record(const Record& r) {
        ring_[count_ % ring_.size()] = r;
        ++count_;
        ++sinceActivity_;
        if (period_ && count_ > period_ && back(0) == back(period_)) {
            ++run_;
            return true;
        }
        period_ = run_ = 0;
        skippedPasses_ = 0;
        for (unsigned p = 1; p <= kLongestPass && p < count_; ++p) {
            if (!(back(0) == back(p))) continue;
            // Accept a length only when a whole pass back repeats with it.
            unsigned m = 1;
            while (m < 2 * p && m + p < count_ && back(m) == back(m + p)) ++m;
            if (m >= p) {
                period_ = p;
                run_ = m;
                return false;
            }
        }
        return false;
    }

    void skipPasses() {
        if (exceptions().deliverable()) return;
        Ticks pass = 0;
        for (unsigned i = 0; i < period_; ++i) pass += back(i).gap;
        if (pass == 0) return;
        const Ticks next = events().nextTime();
        // Nothing will ever happen again: the loop spins for good, as a core waiting for an interrupt that
        // cannot come.
        if (next == kNever) mcu().stop(StopReason::Halted);
        const Ticks t = now();
        if (next <= t) return;
        // Whole passes up to one pass before the event, so that a write renewing that very event (a watchdog
        // reload) renews it in time, as it does in every pass.
        const Ticks before = (next - t - 1) / pass;
        if (before < 2) return;
        const Ticks passes = std::min<Ticks>(before - 1, run_ / period_ + skippedPasses_);
        const Ticks skipped = passes * pass;
        skippedPasses_ += passes;
        g_clock.now += skipped;
        last_ += skipped;
        ++stats.skips;
        stats.skippedTicks += skipped;
        progress();
    }

    bool looking_ = false;
    bool productive_ = false;
    Ticks pause_ = kFirstPause;
    Ticks lookAt_ = kFirstPause;
    Ticks progressAt_ = 0;
    unsigned unproductive_ = 0;
    std::uint64_t activitySeen_ = 0;
    unsigned sinceActivity_ = 0;

    std::array<Record, 128> ring_{};
    std::uint64_t count_ = 0;
    unsigned period_ = 0;
    unsigned run_ = 0;
    Ticks skippedPasses_ = 0;
    Ticks last_ = 0;

    const Reg32* counter_ = nullptr;
    unsigned counterReads_ = 0;
    Ticks counterSince_ = 0;
};

static_assert(3 * kLongestPass < 128, "the record ring holds the look-back of the longest passes");

Watcher g_watcher;

Watcher& watcher() {
    return g_watcher;
}

}  // namespace

namespace poll {
CounterWait g_counterWait;
Ticks g_deadline = kNever;
}  // namespace poll

void setPollAcceleration(bool on) {
    watcher().enabled = on;
    watcher().reset();
    refreshDeadline();
}

bool pollAcceleration() {
    return watcher().enabled;
}

PollStats pollStats() {
    return watcher().stats;
}

namespace poll {

void reset() {
    watcher().reset();
}
void atDeadline() {
    watcher().atDeadline();
}
void beforeRead(const Reg32& reg) {
    watcher().beforeRead(reg);
}
void afterAccess(const Reg32& reg, Access kind, std::uint32_t value, bool repeats) {
    watcher().afterAccess(reg, kind, value, repeats);
}
bool looking() {
    return watcher().looking();
}
void noteActivity() {
    ++watcher().activity;
}

}  // namespace poll
}  // namespace vmcu
