#include "vmcu/context.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define VMCU_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VMCU_ASAN 1
#endif
#endif
#if VMCU_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

// The switch saves the callee-saved registers and the floating-point control words on the running stack,
// stores the stack pointer, and resumes the other stack the same way.
extern "C" void vmcu_context_switch(void** saveSp, void* newSp);
extern "C" void vmcu_context_start();

#if defined(__x86_64__)
asm(R"(
    .text
    .globl vmcu_context_switch
    .type vmcu_context_switch, @function
vmcu_context_switch:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $8, %rsp
    stmxcsr (%rsp)
    fnstcw 4(%rsp)
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    ldmxcsr (%rsp)
    fldcw 4(%rsp)
    addq $8, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .size vmcu_context_switch, .-vmcu_context_switch

    .globl vmcu_context_start
    .type vmcu_context_start, @function
vmcu_context_start:
    movq %r13, %rdi
    callq *%r12
    ud2
    .size vmcu_context_start, .-vmcu_context_start
)");
#else
#error "the virtual board's context switch is written for x86-64 hosts"
#endif

namespace vmcu {

namespace {

// The address sanitizer keeps its own idea of the running stack; every switch tells it where the next one is,
// and the resumed side reports which stack it came from so that switching back can name it. None when the
// stack it came from was left for good.
Context* switchedFrom = nullptr;

void stackSwitchBegins([[maybe_unused]] void** fakeStack, [[maybe_unused]] const void* bottom,
                       [[maybe_unused]] std::size_t size) {
#if VMCU_ASAN
    __sanitizer_start_switch_fiber(fakeStack, bottom, size);
#endif
}

void stackSwitchEnds([[maybe_unused]] void* fakeStack, [[maybe_unused]] const void** fromBottom,
                     [[maybe_unused]] std::size_t* fromSize) {
#if VMCU_ASAN
    __sanitizer_finish_switch_fiber(fakeStack, fromBottom, fromSize);
#endif
}

}  // namespace

Context::Context(Entry entry, void* arg, std::size_t stackBytes)
    : stackBytes_(stackBytes), entry_(entry), arg_(arg) {
    // Reserve the stack lazily: pages are committed only when touched.
    stack_ = mmap(nullptr, stackBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                  -1, 0);
    if (stack_ == MAP_FAILED) {
        std::perror("vmcu: context stack");
        std::abort();
    }
    stackBottom_ = stack_;
    stackSize_ = stackBytes_;
    auto top = (reinterpret_cast<std::uintptr_t>(stack_) + stackBytes_) & ~std::uintptr_t{15};
    auto* slot = reinterpret_cast<std::uint64_t*>(top);
    // Frame popped by the switch: control words, r15, r14, r13, r12, rbx, rbp, return address.
    slot[-3] = reinterpret_cast<std::uint64_t>(&vmcu_context_start);
    slot[-4] = 0;                                                 // rbp
    slot[-5] = 0;                                                 // rbx
    slot[-6] = reinterpret_cast<std::uint64_t>(&Context::start);  // r12
    slot[-7] = reinterpret_cast<std::uint64_t>(this);             // r13
    slot[-8] = 0;                                                 // r14
    slot[-9] = 0;                                                 // r15
    slot[-10] = 0x037Full << 32 | 0x1F80u;                        // x87 control word, MXCSR
    sp_ = &slot[-10];
}

// Reads the whole stack as raw memory, the frames the address sanitizer guards included.
__attribute__((no_sanitize("address"))) std::size_t Context::stackPeak() const {
    if (!stack_) return 0;
    const auto* bytes = static_cast<const unsigned char*>(stack_);
    std::size_t deepest = 0;
    while (deepest < stackBytes_ && bytes[deepest] == 0) ++deepest;
    return stackBytes_ - deepest;
}

Context::~Context() {
    if (!stack_) return;
#if VMCU_ASAN
    // A context left mid-call keeps the guards of its frames; the mapping goes back clean, or whatever the
    // kernel maps there next would inherit them.
    ASAN_UNPOISON_MEMORY_REGION(stack_, stackBytes_);
#endif
    munmap(stack_, stackBytes_);
}

void Context::switchEnds(void* fakeStack) {
    Context* from = switchedFrom;
    stackSwitchEnds(fakeStack, from ? &from->stackBottom_ : nullptr, from ? &from->stackSize_ : nullptr);
}

void Context::start(void* self) {
    switchEnds(nullptr);  // a first entry has no fake stack of its own yet
    auto& context = *static_cast<Context*>(self);
    context.entry_(context.arg_);
}

void Context::switchTo(Context& from, Context& to) {
    void* fakeStack = nullptr;
    stackSwitchBegins(&fakeStack, to.stackBottom_, to.stackSize_);
    switchedFrom = &from;
    vmcu_context_switch(&from.sp_, to.sp_);
    switchEnds(fakeStack);
}

void Context::leaveFor(Context& to) {
    // No fake stack is kept for a context that never runs again: the sanitizer frees it now. From here on
    // nothing may live in this function's frame (with use-after-return detection its locals are on that fake
    // stack), so the stack pointer that is never used again goes to a static.
    static void* abandonedSp = nullptr;
    stackSwitchBegins(nullptr, to.stackBottom_, to.stackSize_);
    switchedFrom = nullptr;
    vmcu_context_switch(&abandonedSp, to.sp_);
    __builtin_unreachable();
}

}  // namespace vmcu
