// The object record and the library-internal operations shared by the object types, the renderer and the
// refresh.
#ifndef GFX_OBJ_INTERNAL_H
#define GFX_OBJ_INTERNAL_H

#include "lvgl.h"

namespace gfx {
struct ObjClass;
}

struct _lv_obj_t {
    lv_obj_t* parent;
    lv_obj_t* first_child; /* children from the oldest (drawn first) to the newest */
    lv_obj_t* next;        /* the next younger sibling, or the next screen */
    const lv_style_t* style;
    lv_coord_t x; /* relative to the parent */
    lv_coord_t y;
    lv_coord_t w;
    lv_coord_t h;
    const gfx::ObjClass* cls; /* the object's type */
    union {
        struct {
            lv_layout_t layout;
        } cont;
        struct {
            const lv_img_dsc_t* src;
        } img;
        struct {
            char* text;
            bool recolor;
            bool body_draw;
        } label;
    } ext;
};

namespace gfx {

struct Canvas;

/* What an object type is: how it draws itself and what it keeps besides the plain object. Each type's file
 * defines its class; the object tree and the renderer call only through it. */
struct ObjClass {
    /* The style of a new object on a parent, from the current theme (NULL: none); NULL: its parent's. */
    const lv_style_t* (*default_style)(const lv_theme_t* theme);
    /* Draws the object's own pixels (not its children's) inside clip. */
    void (*draw)(const Canvas& canvas, const lv_obj_t* obj, const lv_area_t& coords, const lv_area_t& clip,
                 const lv_style_t& style);
    /* Whether draw paints every pixel of clip (which lies inside coords) opaquely. */
    bool (*covers)(const lv_obj_t* obj, const lv_area_t& coords, const lv_area_t& clip,
                   const lv_style_t& style);
    /* After a change of the style it uses: fits the object to its content (NULL: nothing depends on it). */
    void (*restyled)(lv_obj_t* obj);
    /* Frees what the object holds in the heap besides its record (NULL: nothing). */
    void (*release)(lv_obj_t* obj);
};

extern const ObjClass base_class;
extern const ObjClass cont_class;
extern const ObjClass img_class;
extern const ObjClass label_class;

/* A new object of class cls on parent (NULL: a screen) or NULL when the heap is full. */
lv_obj_t* obj_new(lv_obj_t* parent, const lv_obj_t* copy, const ObjClass& cls);
/* The object's area in display coordinates. */
lv_area_t obj_abs_area(const lv_obj_t* obj);
/* Changes the size, redrawing the old and the new area. */
void obj_resize(lv_obj_t* obj, lv_coord_t w, lv_coord_t h);
/* Visits every object of every screen, parents before children. */
template <typename Visit>
void for_each_obj(lv_obj_t* obj, Visit&& visit) {
    for (; obj != nullptr; obj = obj->next) {
        visit(obj);
        for_each_obj(obj->first_child, visit);
    }
}
/* Visits obj and every object below it. */
template <typename Visit>
void for_each_in_subtree(lv_obj_t* obj, Visit&& visit) {
    visit(obj);
    for_each_obj(obj->first_child, visit);
}
lv_obj_t* first_screen();
/* Forgets every object (the heap is reset with them). */
void obj_reset();

/* Whether dsc is a picture descriptor the library draws: true colour with all its pixels. A text (which some
 * callers might take for a source) never passes, as its first byte sets the header's always-zero bits. */
bool img_drawable(const lv_img_dsc_t* dsc);

/* Refresh side (refresh.cpp): the display's active screen and the invalidation of display areas. */
void disp_reset();
/* Refreshes what is due; returns the milliseconds until the next refresh is due. */
uint32_t disp_refresh();
lv_obj_t* disp_active_screen();
void disp_set_active_screen(lv_obj_t* scr);
void disp_invalidate(const lv_area_t* area);
lv_coord_t disp_hor_res();
lv_coord_t disp_ver_res();

void styles_init();
void theme_reset();

}  // namespace gfx

#endif  // GFX_OBJ_INTERNAL_H
