// Links between kernel objects. Control blocks, event groups and their lists live in the kernel heap or the
// kernel's own statics. On the chip a link is a plain 32-bit pointer; on the virtual board (a 64-bit host) it
// is a 32-bit offset from the heap area, so every kernel object has the chip's size and the heap figures of
// the two builds are the same.
#pragma once
#include <cstdint>
#include <cstdlib>

namespace rtos {

// The kernel heap area; its address anchors the links on the virtual board.
extern unsigned char g_heapArea[];

template <typename T>
class KPtr {
  public:
    KPtr() = default;
    KPtr(T* p) { *this = p; }  // NOLINT: converts like a pointer

    T* get() const {
#if defined(VIRTUAL_BOARD)
        return off_ == kNull ? nullptr : reinterpret_cast<T*>(g_heapArea + off_);
#else
        return p_;
#endif
    }
    KPtr& operator=(T* p) {
#if defined(VIRTUAL_BOARD)
        if (!p) {
            off_ = kNull;
            return *this;
        }
        std::intptr_t d = reinterpret_cast<std::intptr_t>(p) - reinterpret_cast<std::intptr_t>(g_heapArea);
        // Kernel objects are in the image's static data, near the heap; anything else is a kernel bug.
        if (d <= kNull || d > INT32_MAX) std::abort();
        off_ = static_cast<std::int32_t>(d);
#else
        p_ = p;
#endif
        return *this;
    }
    operator T*() const {
        return get();
    }  // NOLINT: reads like a pointer
    T* operator->() const {
        return get();
    }

  private:
#if defined(VIRTUAL_BOARD)
    static constexpr std::int32_t kNull = INT32_MIN;
    std::int32_t off_ = kNull;
#else
    T* p_ = nullptr;
#endif
};

static_assert(sizeof(KPtr<int>) == 4, "a kernel link is one 32-bit word on both builds");

}  // namespace rtos
