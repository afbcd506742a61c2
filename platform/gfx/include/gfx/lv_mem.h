// The library's own heap of LV_MEM_SIZE bytes. Every object and every label's copy of its text lives here;
// nothing else in the library allocates. Free blocks next to each other are merged when a block is freed
// (LV_MEM_AUTO_DEFRAG), so a long create/delete churn does not fragment the heap.
#ifndef GFX_LV_MEM_H
#define GFX_LV_MEM_H

#include <stddef.h>

#include "gfx/lv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* NULL when no free block is large enough (or size is 0). */
void* lv_mem_alloc(size_t size);
/* NULL is ignored. */
void lv_mem_free(const void* data);
/* Grows or shrinks a block, moving it when needed; NULL (and the old block kept) when it cannot. */
void* lv_mem_realloc(void* data, size_t new_size);
/* Merges every run of adjacent free blocks into one. */
void lv_mem_defrag(void);

typedef struct {
    uint32_t total_size;        /* LV_MEM_SIZE */
    uint32_t free_cnt;          /* number of free blocks */
    uint32_t free_size;         /* free bytes (block headers excluded) */
    uint32_t free_biggest_size; /* the largest block lv_mem_alloc could hand out now */
    uint32_t used_cnt;          /* blocks in use */
    uint32_t used_size;         /* bytes in use, block headers included */
    uint32_t max_used;          /* peak of used_size since lv_init */
    uint8_t used_pct;           /* used_size in percent of total_size */
    uint8_t frag_pct;           /* 100 - free_biggest_size in percent of free_size */
} lv_mem_monitor_t;

void lv_mem_monitor(lv_mem_monitor_t* mon_p);

#ifdef __cplusplus
}
#endif

#endif /* GFX_LV_MEM_H */
