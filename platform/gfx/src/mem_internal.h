// Heap start-up, for lv_init.
#ifndef GFX_MEM_INTERNAL_H
#define GFX_MEM_INTERNAL_H

namespace gfx {
/* One free block over the whole heap; the peak is cleared. */
void mem_reset();
}  // namespace gfx

#endif  // GFX_MEM_INTERNAL_H
