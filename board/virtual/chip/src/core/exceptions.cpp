/*
 * Decides which exception runs next, following the NVIC's priority rules, and runs it. Each change
 * to the pending, enabled, active or masking state ends in changed(), which caches the best
 * candidate and the current execution priority and refreshes the clock's deadline. That keeps
 * deliverable() to a single comparison, and deliver() then loops until nothing pending outranks
 * what is running.
 */
#include "vmcu/exceptions.h"

#include "vmcu/cpu.h"
#include "vmcu/poll.h"

namespace vmcu {

namespace {
constexpr int kThreadPriority = 0x100;  // below every configurable priority
}

ExceptionController& exceptions() {
    static ExceptionController controller;
    return controller;
}

void ExceptionController::reset() {
    vectors_ = kVectorTable;
    pending_ = {};
    enabled_ = {};
    active_ = {};
    priority_ = {};
    depth_ = 0;
    prigroup_ = 0;
    primask_ = false;
    basepri_ = 0;
    // System exceptions have no enable bit in the NVIC; SysTick gates itself through its TICKINT bit.
    for (int e = 1; e < kFirstIrq; ++e) put(enabled_, e, true);
    changed();
}

void ExceptionController::changed() {
    best_ = computeBestPending();
    executionPriority_ = computeExecutionPriority();
    refreshDeadline();
}

// Clearing the pending bit on entry lets the exception be pended again while its handler runs;
// computeBestPending() passes over it until popActive().
void ExceptionController::pushActive(int e) {
    put(pending_, e, false);
    put(active_, e, true);
    stack_[depth_++] = e;
    changed();
}

void ExceptionController::popActive() {
    --depth_;
    put(active_, stack_[depth_], false);
    changed();
}

void ExceptionController::setPending(int e) {
    if (e <= 0 || e >= kExceptionCount) return;
    put(pending_, e, true);
    changed();
}

void ExceptionController::clearPending(int e) {
    if (e <= 0 || e >= kExceptionCount) return;
    put(pending_, e, false);
    changed();
}

void ExceptionController::setEnabled(int e, bool on) {
    if (e < kFirstIrq || e >= kExceptionCount) return;
    put(enabled_, e, on);
    changed();
}

bool ExceptionController::isEnabled(int e) const {
    return e > 0 && e < kExceptionCount && test(enabled_, e);
}

void ExceptionController::setPriorityByte(int e, std::uint8_t raw) {
    if (e < kMemManage || e >= kExceptionCount) return;  // reset, NMI and hard fault are fixed
    // Only the top kPriorityBits bits are kept: with four of them, 0x5F is stored as 0x50.
    priority_[static_cast<unsigned>(e)] = static_cast<std::uint8_t>(raw & (0xFFu << (8 - kPriorityBits)));
    changed();
}

void ExceptionController::setPriorityGrouping(unsigned prigroup) {
    prigroup_ = prigroup & 7u;
    changed();
}

void ExceptionController::setPrimask(bool on) {
    primask_ = on;
    changed();
}

void ExceptionController::setBasepri(std::uint8_t raw) {
    basepri_ = static_cast<std::uint8_t>(raw & (0xFFu << (8 - kPriorityBits)));
    changed();
}

int ExceptionController::groupPriority(int e) const {
    if (e == kReset) return -3;
    if (e == kNmi) return -2;
    if (e == kHardFault) return -1;
    // Bits above position prigroup_ decide preemption: 3 gives the mask 0xF0, while 7 gives 0, so
    // no configurable priority can preempt another.
    unsigned groupMask = (0xFFu << (prigroup_ + 1)) & 0xFFu;
    return static_cast<int>(priority_[static_cast<unsigned>(e)] & groupMask);
}

int ExceptionController::computeExecutionPriority() const {
    int prio = kThreadPriority;
    for (unsigned i = 0; i < depth_; ++i) {
        int p = groupPriority(stack_[i]);
        if (p < prio) prio = p;
    }
    // Zero switches the BASEPRI mask off rather than masking everything.
    if (basepri_) {
        unsigned groupMask = (0xFFu << (prigroup_ + 1)) & 0xFFu;
        int b = static_cast<int>(basepri_ & groupMask);
        if (b < prio) prio = b;
    }
    // Priority 0 holds back every configurable exception, while the negative fixed priorities
    // still get through.
    if (primask_ && prio > 0) prio = 0;
    return prio;
}

// Group priority decides first, then the whole priority byte. With prigroup_ 5 the mask is 0xC0,
// so 0x40 and 0x50 share group 0x40 and 0x40 wins. On a full tie the lowest number wins, because
// the scan ascends and the comparisons are strict.
int ExceptionController::computeBestPending() const {
    int best = 0;
    int bestGroup = 0, bestRaw = 0;
    for (unsigned w = 0; w < pending_.size(); ++w) {
        std::uint32_t bits = pending_[w] & enabled_[w];
        while (bits) {
            int e = static_cast<int>(w * 32 + static_cast<unsigned>(__builtin_ctz(bits)));
            bits &= bits - 1;
            if (test(active_, e)) continue;
            int g = groupPriority(e);
            int raw = e < kMemManage ? g : priority_[static_cast<unsigned>(e)];
            if (!best || g < bestGroup || (g == bestGroup && raw < bestRaw)) {
                best = e;
                bestGroup = g;
                bestRaw = raw;
            }
        }
    }
    return best;
}

bool ExceptionController::deliverable() const {
    // An equal group priority does not preempt; it waits until the running handler is popped.
    return best_ && groupPriority(best_) < executionPriority_;
}

void ExceptionController::deliver() {
    while (deliverable()) {
        int e = best_;
        pushActive(e);
        poll::noteActivity();
        if (entry_) {
            // pushActive() has already raised the execution priority, so going round again enters
            // only an exception that preempts this one.
            entry_->enter(e);  // the handler runs later, on the emulated core; its return pops it
            continue;
        }
        Handler h = vectors_ ? vectors_[e] : nullptr;
        if (h) h();
        popActive();  // exception return
    }
}

// Does the pop and the follow-on delivery that deliver() does itself when a handler's call comes
// back to it.
void ExceptionController::returnFromHandlerOnNewContext() {
    if (depth_ == 0) return;
    popActive();
    deliver();
}

}  // namespace vmcu
