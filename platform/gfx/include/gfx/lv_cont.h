// Containers: plain objects with a layout setting. Only LV_LAYOUT_OFF (children where they are put) exists.
#ifndef GFX_LV_CONT_H
#define GFX_LV_CONT_H

#include "gfx/lv_obj.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { LV_LAYOUT_OFF = 0 };
typedef uint8_t lv_layout_t;

enum { LV_CONT_STYLE_MAIN = 0 };
typedef uint8_t lv_cont_style_t;

/* A container with the current theme's container style (lv_style_pretty without a theme). */
lv_obj_t* lv_cont_create(lv_obj_t* parent, const lv_obj_t* copy);
void lv_cont_set_layout(lv_obj_t* cont, lv_layout_t layout);
lv_layout_t lv_cont_get_layout(const lv_obj_t* cont);
/* Sets the style of any object. */
void lv_cont_set_style(lv_obj_t* cont, lv_cont_style_t type, const lv_style_t* style);

#ifdef __cplusplus
}
#endif

#endif /* GFX_LV_CONT_H */
