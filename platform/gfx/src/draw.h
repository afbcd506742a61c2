// Rendering: draws the part of a screen's object tree that falls into a window of the display.
#ifndef GFX_DRAW_H
#define GFX_DRAW_H

#include "lvgl.h"

namespace gfx {

/* A window of the display in memory: the pixels of area, row by row, lv_area_get_width(&area) per row. */
struct Canvas {
    lv_color_t* buf;
    lv_area_t area;
};

/* Draws screen and everything on it that lies in canvas.area. */
void render(const lv_obj_t* screen, const Canvas& canvas);

}  // namespace gfx

#endif  // GFX_DRAW_H
