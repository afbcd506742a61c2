// The library's heap: one static array of LV_MEM_SIZE bytes split into blocks, each a header followed by its
// payload. Allocation is first fit, splitting a larger block; freeing merges runs of free blocks, so free
// space stays in as few blocks as the used ones allow.
#include <cstring>

#include "lvgl.h"
#include "mem_internal.h"

namespace {

constexpr size_t kAlign = alignof(void*) > 4 ? alignof(void*) : 4;

struct Header {
    uint32_t used : 1;
    uint32_t size : 31; /* payload bytes, a multiple of kAlign */
};
constexpr size_t kHeader = (sizeof(Header) + kAlign - 1) / kAlign * kAlign;

static_assert(LV_MEM_SIZE < (1u << 24), "percentages of heap sizes are computed in 32 bits");
alignas(kAlign) uint8_t heap[LV_MEM_SIZE];
uint32_t peak_used;

Header* header_at(size_t offset) {
    return reinterpret_cast<Header*>(heap + offset);
}
size_t next_offset(size_t offset) {
    return offset + kHeader + header_at(offset)->size;
}
size_t round_up(size_t size) {
    return (size + kAlign - 1) / kAlign * kAlign;
}

// The offset of the block whose payload is data, or LV_MEM_SIZE when data is no live block of the heap.
size_t block_of(const void* data) {
    // Addresses compared as integers: a pointer from elsewhere need not be comparable with the heap's.
    const uintptr_t p = reinterpret_cast<uintptr_t>(data), base = reinterpret_cast<uintptr_t>(heap);
    if (p < base + kHeader || p >= base + LV_MEM_SIZE) return LV_MEM_SIZE;
    const size_t wanted = static_cast<size_t>(p - base) - kHeader;
    for (size_t o = 0; o < LV_MEM_SIZE; o = next_offset(o)) {
        if (o == wanted) return header_at(o)->used ? o : LV_MEM_SIZE;
        if (o > wanted) break;
    }
    return LV_MEM_SIZE;
}

// Cuts block o down to size payload bytes when the rest can form a block of its own.
void split(size_t o, size_t size) {
    Header* h = header_at(o);
    if (h->size < size + kHeader + kAlign) return;
    const size_t rest = o + kHeader + size;
    header_at(rest)->used = 0;
    header_at(rest)->size = static_cast<uint32_t>(h->size - size - kHeader);
    h->size = static_cast<uint32_t>(size);
}

uint32_t used_bytes() {
    uint32_t used = 0;
    for (size_t o = 0; o < LV_MEM_SIZE; o = next_offset(o)) {
        if (header_at(o)->used) used += static_cast<uint32_t>(kHeader + header_at(o)->size);
    }
    return used;
}

void note_peak() {
    const uint32_t used = used_bytes();
    if (used > peak_used) peak_used = used;
}

}  // namespace

namespace gfx {

void mem_reset() {
    header_at(0)->used = 0;
    header_at(0)->size = static_cast<uint32_t>(LV_MEM_SIZE - kHeader);
    peak_used = 0;
}

}  // namespace gfx

void* lv_mem_alloc(size_t size) {
    if (size == 0 || size > LV_MEM_SIZE) return nullptr;
    size = round_up(size);
    for (size_t o = 0; o < LV_MEM_SIZE; o = next_offset(o)) {
        Header* h = header_at(o);
        if (h->used || h->size < size) continue;
        split(o, size);
        h->used = 1;
        note_peak();
        return heap + o + kHeader;
    }
    return nullptr;
}

void lv_mem_free(const void* data) {
    if (data == nullptr) return;
    const size_t o = block_of(data);
    if (o == LV_MEM_SIZE) return;  // not ours, or freed already
    header_at(o)->used = 0;
#if LV_MEM_AUTO_DEFRAG
    lv_mem_defrag();
#endif
}

void* lv_mem_realloc(void* data, size_t new_size) {
    if (data == nullptr) return lv_mem_alloc(new_size);
    const size_t o = block_of(data);
    if (o == LV_MEM_SIZE || new_size == 0 || new_size > LV_MEM_SIZE) return nullptr;
    const size_t size = round_up(new_size);
    Header* h = header_at(o);
    // Take a free block right behind into this one when that makes it large enough.
    const size_t after = next_offset(o);
    if (h->size < size && after < LV_MEM_SIZE && !header_at(after)->used &&
        h->size + kHeader + header_at(after)->size >= size) {
        h->size = static_cast<uint32_t>(h->size + kHeader + header_at(after)->size);
    }
    if (h->size >= size) {
        split(o, size);
        lv_mem_defrag();
        note_peak();
        return data;
    }
    void* moved = lv_mem_alloc(new_size);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, data, h->size);
    lv_mem_free(data);
    return moved;
}

void lv_mem_defrag() {
    for (size_t o = 0; o < LV_MEM_SIZE; o = next_offset(o)) {
        Header* h = header_at(o);
        if (h->used) continue;
        size_t n = next_offset(o);
        while (n < LV_MEM_SIZE && !header_at(n)->used) {
            h->size = static_cast<uint32_t>(h->size + kHeader + header_at(n)->size);
            n = next_offset(o);
        }
    }
}

void lv_mem_monitor(lv_mem_monitor_t* mon_p) {
    if (mon_p == nullptr) return;
    std::memset(mon_p, 0, sizeof(*mon_p));
    mon_p->total_size = LV_MEM_SIZE;
    for (size_t o = 0; o < LV_MEM_SIZE; o = next_offset(o)) {
        const Header* h = header_at(o);
        if (h->used) {
            mon_p->used_cnt++;
            mon_p->used_size += static_cast<uint32_t>(kHeader + h->size);
        } else {
            mon_p->free_cnt++;
            mon_p->free_size += h->size;
            if (h->size > mon_p->free_biggest_size) mon_p->free_biggest_size = h->size;
        }
    }
    mon_p->max_used = peak_used;
    mon_p->used_pct = static_cast<uint8_t>(mon_p->used_size * 100u / LV_MEM_SIZE);
    mon_p->frag_pct = mon_p->free_size == 0
                          ? 0
                          : static_cast<uint8_t>(100u - mon_p->free_biggest_size * 100u / mon_p->free_size);
}
