// The slow paths of register accesses: due events and deliverable exceptions are served before the access
// completes, and the poll watcher sees the access.
#include "vmcu/reg.h"

#include "vmcu/poll.h"

namespace vmcu {

bool Peripheral::countsTime(unsigned) const {
    return false;
}

bool Peripheral::writeRepeats(unsigned, const Reg32&, std::uint32_t) const {
    return false;
}

std::uint32_t Reg32::readAtDeadline() const {
    auto& self = const_cast<Reg32&>(*this);
    if (this == poll::g_counterWait.reg) {
        // The next read of a counter being waited on, when nothing falls due before it: the hot path of a
        // SysTick poll.
        const Ticks at = g_clock.now + poll::counterStep(g_clock.now);
        if (at < g_clock.due) {
            g_clock.now = at;
            return owner_->onRead(index_, self);
        }
    }
    poll::beforeRead(self);
    serviceDeadline();
    const std::uint32_t v = owner_ ? owner_->onRead(index_, self) : value;
    poll::afterAccess(self, poll::Access::Read, v, true);
    if (g_clock.now >= g_clock.deadline) serviceDeadline();
    return v;
}

void Reg32::writeAtDeadline(std::uint32_t v) {
    serviceDeadline();
    const bool repeats = poll::looking() && (owner_ ? owner_->writeRepeats(index_, *this, v) : value == v);
    if (owner_)
        owner_->onWrite(index_, *this, v);
    else
        value = v;
    poll::afterAccess(*this, poll::Access::Write, v, repeats);
    if (g_clock.now >= g_clock.deadline) serviceDeadline();
}

void Reg32::writeBitAtDeadline(unsigned bit, bool set) {
    serviceDeadline();
    if (owner_)
        owner_->onBitWrite(index_, *this, bit, set);
    else
        value = set ? (value | (1u << bit)) : (value & ~(1u << bit));
    // Single-bit writes drive pins and buses: a loop that makes them is not waiting.
    poll::afterAccess(*this, poll::Access::BitWrite, bit << 1 | (set ? 1u : 0u), false);
    if (g_clock.now >= g_clock.deadline) serviceDeadline();
}

}  // namespace vmcu
