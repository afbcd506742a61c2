// Links between kernel objects. Control blocks, event groups and their lists live in the kernel heap or the
// kernel's own statics. A link is one 32-bit word on every target, so every kernel object has the chip's size
// and the heap figures of the chip and of a 64-bit host are the same: where pointers are 32 bits wide (the
// chip) the word is the pointer itself; where they are wider (the virtual board on a 64-bit host) it is an
// offset from the heap area.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <type_traits>

namespace rtos {

// The kernel heap area; its address anchors the links where pointers are wider than a link.
extern unsigned char g_heapArea[];

template <typename T>
class KPtr {
  public:
    KPtr() = default;
    KPtr(T* p) { *this = p; }  // NOLINT: converts like a pointer

    T* get() const {
        if constexpr (kPointerInWord) {
            return reinterpret_cast<T*>(static_cast<std::uintptr_t>(word_));
        } else {
            return word_ == kNull ? nullptr : reinterpret_cast<T*>(g_heapArea + word_);
        }
    }
    KPtr& operator=(T* p) {
        if constexpr (kPointerInWord) {
            word_ = static_cast<Word>(reinterpret_cast<std::uintptr_t>(p));
        } else {
            if (!p) {
                word_ = kNull;
                return *this;
            }
            std::intptr_t d =
                reinterpret_cast<std::intptr_t>(p) - reinterpret_cast<std::intptr_t>(g_heapArea);
            // Kernel objects are in the image's static data, near the heap; anything else is a kernel bug.
            if (d <= kNull || d > INT32_MAX) std::abort();
            word_ = static_cast<Word>(d);
        }
        return *this;
    }
    operator T*() const { return get(); }  // NOLINT: reads like a pointer
    T* operator->() const { return get(); }

  private:
    static constexpr bool kPointerInWord = sizeof(T*) <= sizeof(std::uint32_t);
    using Word = std::conditional_t<kPointerInWord, std::uint32_t, std::int32_t>;
    static constexpr Word kNull = kPointerInWord ? 0 : static_cast<Word>(INT32_MIN);
    Word word_ = kNull;
};

static_assert(sizeof(KPtr<int>) == 4, "a kernel link is one 32-bit word on every target");

}  // namespace rtos
