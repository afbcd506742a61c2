// The kernel heap: first fit over a free list kept in address order, so that a freed block merges with free
// neighbours on both sides. Each block starts with an 8-byte header (offset of the next free block, size
// with the allocated flag); sizes are multiples of 8.
#include <algorithm>
#include <cstdint>

#include "FreeRTOS.h"
#include "kernel_ptr.h"
#include "task.h"

namespace rtos {
alignas(portBYTE_ALIGNMENT) unsigned char g_heapArea[configTOTAL_HEAP_SIZE];
}

namespace {

struct BlockHeader {
    std::uint32_t nextFree;  // heap offset of the next free block, or kNone
    std::uint32_t size;      // bytes including this header; kAllocated while in use
};

constexpr std::uint32_t kHeapBytes = configTOTAL_HEAP_SIZE;
constexpr std::uint32_t kHeaderBytes = sizeof(BlockHeader);
constexpr std::uint32_t kMinimumBlock = 2 * kHeaderBytes;  // smaller remainders are not split off
constexpr std::uint32_t kAllocated = 0x80000000u;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
static_assert(kHeaderBytes == 8 && kHeapBytes % portBYTE_ALIGNMENT == 0, "the chip's block layout");

std::uint32_t freeHead = kNone;
std::uint32_t freeBytes = 0;
std::uint32_t minimumEverFree = 0;
bool initialised = false;

BlockHeader& block(std::uint32_t offset) {
    return *reinterpret_cast<BlockHeader*>(rtos::g_heapArea + offset);
}

void initialise() {
    block(0) = {kNone, kHeapBytes};
    freeHead = 0;
    freeBytes = minimumEverFree = kHeapBytes;
    initialised = true;
}

// Tasks are the heap's only users (interrupts never allocate). Before the scheduler runs there is only main,
// so nothing needs masking and interrupts stay as main left them.
class HeapLock {
  public:
    HeapLock() : locked_(xTaskGetSchedulerState() == taskSCHEDULER_RUNNING) {
        if (locked_) taskENTER_CRITICAL();
    }
    ~HeapLock() {
        if (locked_) taskEXIT_CRITICAL();
    }
    HeapLock(const HeapLock&) = delete;
    HeapLock& operator=(const HeapLock&) = delete;

  private:
    bool locked_;
};

// The link that points at the free block after `prev` (the list head when prev is kNone).
std::uint32_t& linkAfter(std::uint32_t prev) {
    return prev == kNone ? freeHead : block(prev).nextFree;
}

// Returns the block at `p` to the free list, merged with free neighbours; false if `p` is no live block.
bool release(unsigned char* p) {
    const bool inHeap = p >= rtos::g_heapArea + kHeaderBytes && p < rtos::g_heapArea + kHeapBytes;
    if (!inHeap) return false;
    const auto offset = static_cast<std::uint32_t>(p - rtos::g_heapArea) - kHeaderBytes;
    BlockHeader& b = block(offset);
    if (offset % portBYTE_ALIGNMENT != 0 || !(b.size & kAllocated) || b.nextFree != kNone) return false;
    b.size &= ~kAllocated;
    freeBytes += b.size;
    std::uint32_t prev = kNone;
    std::uint32_t next = freeHead;
    while (next != kNone && next < offset) {
        prev = next;
        next = block(next).nextFree;
    }
    if (next != kNone && offset + b.size == next) {
        b.size += block(next).size;
        b.nextFree = block(next).nextFree;
    } else {
        b.nextFree = next;
    }
    if (prev != kNone && prev + block(prev).size == offset) {
        block(prev).size += b.size;
        block(prev).nextFree = b.nextFree;
    } else {
        linkAfter(prev) = offset;
    }
    return true;
}

}  // namespace

extern "C" {

void* pvPortMalloc(size_t xWantedSize) {
    if (xWantedSize == 0 || xWantedSize > kHeapBytes - kHeaderBytes) return nullptr;
    const auto wanted = static_cast<std::uint32_t>((xWantedSize + kHeaderBytes + portBYTE_ALIGNMENT - 1) &
                                                   ~std::size_t{portBYTE_ALIGNMENT - 1});
    void* result = nullptr;
    HeapLock lock;
    if (!initialised) initialise();
    std::uint32_t prev = kNone;
    std::uint32_t cur = freeHead;
    while (cur != kNone && block(cur).size < wanted) {
        prev = cur;
        cur = block(cur).nextFree;
    }
    if (cur != kNone) {
        BlockHeader& b = block(cur);
        std::uint32_t next = b.nextFree;
        if (b.size - wanted > kMinimumBlock) {
            const std::uint32_t rest = cur + wanted;
            block(rest) = {next, b.size - wanted};
            next = rest;
            b.size = wanted;
        }
        linkAfter(prev) = next;
        freeBytes -= b.size;
        minimumEverFree = std::min(minimumEverFree, freeBytes);
        b.size |= kAllocated;
        b.nextFree = kNone;
        result = rtos::g_heapArea + cur + kHeaderBytes;
    }
    return result;
}

void vPortFree(void* pv) {
    if (pv == nullptr) return;
    bool valid;
    {
        HeapLock lock;
        valid = release(static_cast<unsigned char*>(pv));
    }
    // A pointer that is not a live heap block is reported (outside the lock: printing may block) and ignored
    // rather than corrupting the heap.
    configASSERT(valid);
}

size_t xPortGetFreeHeapSize(void) {
    return initialised ? freeBytes : kHeapBytes;
}

size_t xPortGetMinimumEverFreeHeapSize(void) {
    return initialised ? minimumEverFree : kHeapBytes;
}

}  // extern "C"
