// The Cortex-M4 exception model of the virtual MCU: pending and enable state, priorities with grouping,
// PRIMASK and BASEPRI, and nested preemption on the running context.
//
// Handlers run on the stack of whatever context is running, as on the chip. A handler that switches to
// another context (the kernel's context switch) resumes later exactly where it left, so the stack of active
// exceptions stays consistent as long as only the lowest-priority exception switches contexts.
#pragma once
#include <array>
#include <cstdint>

namespace vmcu {

using Handler = void (*)();

// Exception numbers as the core numbers them; interrupt n of the NVIC is exception 16 + n.
enum Exception : int {
    kReset = 1,
    kNmi = 2,
    kHardFault = 3,
    kMemManage = 4,
    kBusFault = 5,
    kUsageFault = 6,
    kSvCall = 11,
    kDebugMon = 12,
    kPendSv = 14,
    kSysTick = 15,
    kFirstIrq = 16,
};

inline constexpr int kIrqCount = 112;
inline constexpr int kExceptionCount = kFirstIrq + kIrqCount;
inline constexpr unsigned kPriorityBits = 4;  // implemented priority bits (upper nibble)

// How a core takes an exception. The native build calls the handler on the running context (the default); an
// emulated core stacks a frame and goes on at the handler's address instead, and reports the return.
class ExceptionEntry {
  public:
    virtual ~ExceptionEntry() = default;
    // `exception` has just become active: start its handler.
    virtual void enter(int exception) = 0;
};

class ExceptionController {
  public:
    void reset();
    void setVectorTable(const Handler* table) { vectors_ = table; }

    void setPending(int exception);
    void clearPending(int exception);
    bool isPending(int exception) const { return test(pending_, exception); }
    void setEnabled(int exception, bool on);
    bool isEnabled(int exception) const;
    bool isActive(int exception) const { return test(active_, exception); }

    // Raw 8-bit priority byte as written to NVIC IPR / SCB SHPR; only the upper kPriorityBits are kept.
    void setPriorityByte(int exception, std::uint8_t raw);
    std::uint8_t priorityByte(int exception) const { return priority_[static_cast<unsigned>(exception)]; }
    void setPriorityGrouping(unsigned prigroup);
    unsigned priorityGrouping() const { return prigroup_; }

    void setPrimask(bool on);
    bool primask() const { return primask_; }
    void setBasepri(std::uint8_t raw);
    std::uint8_t basepri() const { return basepri_; }

    // The exception being handled (0 in thread mode) and how deep handlers are nested.
    int currentException() const { return depth_ ? stack_[depth_ - 1] : 0; }
    unsigned depth() const { return depth_; }

    // True when some pending, enabled exception can preempt the current execution priority.
    bool deliverable() const;
    // True when some enabled exception is pending, whether or not it can preempt now.
    bool anyPending() const { return best_ != 0; }
    // The pending exception that would be taken next (0 when none).
    int nextToDeliver() const { return best_; }
    // The current execution priority (group priority of the active exceptions and the masks; 0x100 in thread
    // mode with nothing masked, negative in HardFault or NMI).
    int executionPriority() const { return executionPriority_; }
    // True when `exception` would preempt the current execution priority if it were pending.
    bool canPreemptNow(int exception) const { return groupPriority(exception) < executionPriority_; }

    // An emulated core enters exceptions itself (null: handlers are called natively).
    void setEntry(ExceptionEntry* entry) { entry_ = entry; }
    // A synchronous exception (a fault, or SVC) becomes active at once, whatever else is pending.
    void activate(int exception) { pushActive(exception); }
    // The emulated core returned from the current exception.
    void returnFromException() {
        if (depth_) popActive();
    }
    // Takes every deliverable exception in priority order, running handlers nested on the current stack.
    void deliver();
    // A context entered for the first time from a handler (a new task started by the context switch) returns
    // from that handler without going back through its caller.
    void returnFromHandlerOnNewContext();

  private:
    using Bits = std::array<std::uint32_t, (kExceptionCount + 31) / 32>;
    static bool test(const Bits& b, int e) { return (b[e >> 5] >> (e & 31)) & 1u; }
    static void put(Bits& b, int e, bool v) {
        if (v)
            b[e >> 5] |= 1u << (e & 31);
        else
            b[e >> 5] &= ~(1u << (e & 31));
    }
    int groupPriority(int exception) const;
    int computeExecutionPriority() const;
    int computeBestPending() const;  // highest-priority pending enabled exception, or 0
    // Every change of the state recomputes the two figures that decide delivery, so that the check made at
    // each instruction boundary is a compare.
    void changed();
    void pushActive(int exception);
    void popActive();

    const Handler* vectors_ = nullptr;
    ExceptionEntry* entry_ = nullptr;
    Bits pending_{};
    Bits enabled_{};
    Bits active_{};
    std::array<std::uint8_t, kExceptionCount> priority_{};
    std::array<int, kExceptionCount> stack_{};
    unsigned depth_ = 0;
    unsigned prigroup_ = 0;
    bool primask_ = false;
    std::uint8_t basepri_ = 0;
    int best_ = 0;
    int executionPriority_ = 0x100;
};

ExceptionController& exceptions();

// The chip's vector table with the firmware's handlers (weak defaults where it defines none).
extern const Handler* const kVectorTable;

}  // namespace vmcu
