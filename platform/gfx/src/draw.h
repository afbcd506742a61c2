// Rendering: draws the part of a screen's object tree that falls into a window of the display, each object
// by its type (ObjClass::draw), with the primitives below.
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

/* The primitives the object types draw themselves with, each clipped to clip. */
/* The style's body over coords: main colour on the top row to gradient colour on the bottom row, and the
 * border inside the edge. */
void draw_body(const Canvas& c, const lv_area_t& coords, const lv_area_t& clip, const lv_style_t& style);
/* A picture at the top-left corner of coords, with the style's image opacity and recolouring. */
void draw_picture(const Canvas& c, const lv_area_t& coords, const lv_area_t& clip, const lv_img_dsc_t* dsc,
                  const lv_style_t& style);
/* Text from the top-left corner of coords in the style's font and colour; colour commands when recolor. */
void draw_text(const Canvas& c, const lv_area_t& coords, const lv_area_t& clip, const char* text,
               const lv_style_t& style, bool recolor);

/* Drawing of the objects that are a body and nothing else (plain objects, containers). */
void draw_plain(const Canvas& c, const lv_obj_t* obj, const lv_area_t& coords, const lv_area_t& clip,
                const lv_style_t& style);
bool plain_covers(const lv_obj_t* obj, const lv_area_t& coords, const lv_area_t& clip,
                  const lv_style_t& style);

}  // namespace gfx

#endif  // GFX_DRAW_H
