// Execution contexts of the virtual MCU: each has its own host stack and is switched to explicitly, the way
// the chip's context switch swaps stack pointers. Exactly one context runs at a time.
#pragma once
#include <cstddef>
#include <memory>

namespace vmcu {

class Context {
  public:
    using Entry = void (*)(void* arg);

    // The context of the calling host thread (the board's own); it needs no stack of its own.
    Context() = default;
    // A new context that starts at entry(arg) when first switched to; `entry` must never return.
    Context(Entry entry, void* arg, std::size_t stackBytes = 256 * 1024);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // How deep its stack has ever been used, in bytes from the top (the deepest byte that is not zero; the
    // stack starts out zero-filled). 0 for the host thread's own context.
    std::size_t stackPeak() const;

    // Saves the running context into `from` and resumes `to`.
    static void switchTo(Context& from, Context& to);
    // Resumes `to` and leaves the running context for good: it is never switched to again.
    [[noreturn]] static void leaveFor(Context& to);

  private:
    static void start(void* self);
    // On the resumed side of a switch: `fakeStack` is what its own switch away saved.
    static void switchEnds(void* fakeStack);

    void* sp_ = nullptr;
    void* stack_ = nullptr;
    std::size_t stackBytes_ = 0;
    Entry entry_ = nullptr;
    void* arg_ = nullptr;
    // The stack this context runs on as the address sanitizer knows it (learnt for the host thread's own).
    const void* stackBottom_ = nullptr;
    std::size_t stackSize_ = 0;
};

}  // namespace vmcu
