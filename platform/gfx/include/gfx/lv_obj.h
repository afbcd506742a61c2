// Objects: a tree per screen. A child is positioned relative to its parent, drawn over it (later children
// over earlier ones) and clipped to it; deleting an object deletes its children. Every change that alters
// what is shown invalidates the areas concerned, which the next refresh redraws. Every call accepts NULL and
// then does nothing (getters return 0 or NULL), so a failed creation cannot crash its caller.
#ifndef GFX_LV_OBJ_H
#define GFX_LV_OBJ_H

#include "gfx/lv_hal.h"
#include "gfx/lv_style.h"
#include "gfx/lv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Where lv_obj_align() puts an object: IN_* inside the base, OUT_* next to it outside. */
enum {
    LV_ALIGN_CENTER = 0,
    LV_ALIGN_IN_TOP_LEFT,
    LV_ALIGN_IN_TOP_MID,
    LV_ALIGN_IN_TOP_RIGHT,
    LV_ALIGN_IN_BOTTOM_LEFT,
    LV_ALIGN_IN_BOTTOM_MID,
    LV_ALIGN_IN_BOTTOM_RIGHT,
    LV_ALIGN_IN_LEFT_MID,
    LV_ALIGN_IN_RIGHT_MID,
    LV_ALIGN_OUT_TOP_LEFT,
    LV_ALIGN_OUT_TOP_MID,
    LV_ALIGN_OUT_TOP_RIGHT,
    LV_ALIGN_OUT_BOTTOM_LEFT,
    LV_ALIGN_OUT_BOTTOM_MID,
    LV_ALIGN_OUT_BOTTOM_RIGHT,
    LV_ALIGN_OUT_LEFT_TOP,
    LV_ALIGN_OUT_LEFT_MID,
    LV_ALIGN_OUT_LEFT_BOTTOM,
    LV_ALIGN_OUT_RIGHT_TOP,
    LV_ALIGN_OUT_RIGHT_MID,
    LV_ALIGN_OUT_RIGHT_BOTTOM,
};
typedef uint8_t lv_align_t;

/* The active screen of the default display; NULL before a display is registered. */
lv_obj_t* lv_scr_act(void);
/* Makes scr (an object created with parent NULL) the active screen and redraws it. */
void lv_scr_load(lv_obj_t* scr);

/* A plain object on parent (NULL: a new screen of the display's size), at the parent's top-left corner, with
 * the current theme's panel style (lv_style_plain_color without a theme) and a size of 2 LV_DPI x LV_DPI.
 * With copy, its size, position and style are taken from copy. NULL when the heap is exhausted. */
lv_obj_t* lv_obj_create(lv_obj_t* parent, const lv_obj_t* copy);
/* Deletes obj and all its children and redraws where it was. Always LV_RES_INV. */
lv_res_t lv_obj_del(lv_obj_t* obj);
/* Deletes all children of obj. */
void lv_obj_clean(lv_obj_t* obj);

void lv_obj_set_pos(lv_obj_t* obj, lv_coord_t x, lv_coord_t y); /* relative to the parent */
void lv_obj_set_x(lv_obj_t* obj, lv_coord_t x);
void lv_obj_set_y(lv_obj_t* obj, lv_coord_t y);
void lv_obj_set_size(lv_obj_t* obj, lv_coord_t w, lv_coord_t h);
void lv_obj_set_width(lv_obj_t* obj, lv_coord_t w);
void lv_obj_set_height(lv_obj_t* obj, lv_coord_t h);
/* Places obj at align relative to base (NULL: obj's parent), moved by x_mod and y_mod. */
void lv_obj_align(lv_obj_t* obj, const lv_obj_t* base, lv_align_t align, lv_coord_t x_mod, lv_coord_t y_mod);

lv_coord_t lv_obj_get_x(const lv_obj_t* obj); /* relative to the parent */
lv_coord_t lv_obj_get_y(const lv_obj_t* obj);
lv_coord_t lv_obj_get_width(const lv_obj_t* obj);
lv_coord_t lv_obj_get_height(const lv_obj_t* obj);
/* The object's area in display coordinates. */
void lv_obj_get_coords(const lv_obj_t* obj, lv_area_t* cords_p);
lv_obj_t* lv_obj_get_parent(const lv_obj_t* obj);
lv_obj_t* lv_obj_get_screen(const lv_obj_t* obj);
/* The children from the newest (drawn on top) to the oldest: child NULL gives the first, then the one after.
 */
lv_obj_t* lv_obj_get_child(const lv_obj_t* obj, const lv_obj_t* child);
uint16_t lv_obj_count_children(const lv_obj_t* obj);

/* style NULL: obj uses its parent's style. The style is referenced, not copied. */
void lv_obj_set_style(lv_obj_t* obj, const lv_style_t* style);
/* The style obj is drawn with (its own or the nearest ancestor's). */
const lv_style_t* lv_obj_get_style(const lv_obj_t* obj);
/* Redraws every object drawn with style (NULL: all objects) after it was changed in place. */
void lv_obj_report_style_mod(lv_style_t* style);
/* Marks the visible part of obj for redrawing. */
void lv_obj_invalidate(const lv_obj_t* obj);

#ifdef __cplusplus
}
#endif

#endif /* GFX_LV_OBJ_H */
