// The object tree: creation, deletion, geometry, styles, and the invalidation that every visible change
// makes.
#include <cstring>

#include "draw.h"
#include "obj_internal.h"

namespace {

// Objects sit in singly linked lists, one of screens here and one of children in each parent, with
// positions stored relative to the parent and made absolute by walking up. Setters end in
// set_geometry, which reports the old and the new area through lv_obj_invalidate; that clips by
// the ancestors and passes the area on only when the root is the active screen. Type-specific work
// goes through the object's class, as when a style change refits a label or a deletion frees its
// text.
lv_obj_t* screens; /* every screen, oldest first, linked through next */

// Where obj's pixels can appear: its area clipped by every ancestor. False when nothing of it is visible on
// the active screen.
bool visible_area(const lv_obj_t* obj, lv_area_t* out) {
    lv_area_t area = gfx::obj_abs_area(obj);
    const lv_obj_t* p = obj->parent;
    for (; p != nullptr; p = p->parent) {
        const lv_area_t pa = gfx::obj_abs_area(p);
        if (!lv_area_intersect(&area, &area, &pa)) return false;
        if (p->parent == nullptr) break;
    }
    // The loop stops with p on the root, but an object without a parent never enters it, so p is
    // null and obj itself is the root.
    const lv_obj_t* root = p != nullptr ? p : obj;
    if (root != gfx::disp_active_screen()) return false;
    *out = area;
    return true;
}

// Walks the links rather than the objects, so an empty list needs no special case. The new
// object's next must already be null, which obj_new ensures by zeroing the record.
void append(lv_obj_t** list, lv_obj_t* obj) {
    while (*list != nullptr) list = &(*list)->next;
    *list = obj;
}

void unlink(lv_obj_t** list, lv_obj_t* obj) {
    for (; *list != nullptr; list = &(*list)->next) {
        if (*list == obj) {
            *list = obj->next;
            return;
        }
    }
}

// Frees obj and its subtree without redrawing (the caller has invalidated the whole of it).
void free_tree(lv_obj_t* obj) {
    while (obj->first_child != nullptr) {
        lv_obj_t* child = obj->first_child;
        // The child leaves the list first, since its next pointer is gone once it is freed.
        obj->first_child = child->next;
        free_tree(child);
    }
    if (obj->cls->release != nullptr) obj->cls->release(obj);
    lv_mem_free(obj);
}

const lv_style_t* default_style(const lv_obj_t* parent, const gfx::ObjClass& cls) {
    const lv_theme_t* th = lv_theme_get_current();
    // A screen gets a style of its own because it has no parent to inherit from. For other objects
    // null is a valid result and makes lv_obj_get_style look further up.
    if (parent == nullptr) return th != nullptr ? th->style.scr : &lv_style_scr;
    return cls.default_style != nullptr ? cls.default_style(th) : nullptr;
}

const lv_style_t* panel_style(const lv_theme_t* th) {
    return th != nullptr ? th->style.panel : &lv_style_plain_color;
}

// A style change reaches the objects whose size depends on it.
void restyled(lv_obj_t* obj) {
    if (obj->cls->restyled != nullptr) obj->cls->restyled(obj);
}

void set_geometry(lv_obj_t* obj, lv_coord_t x, lv_coord_t y, lv_coord_t w, lv_coord_t h) {
    if (obj->x == x && obj->y == y && obj->w == w && obj->h == h) return;
    // Invalidation works from the stored fields, so it runs before they change, to repaint what
    // the object uncovers, and again after, to paint it in its new place.
    lv_obj_invalidate(obj);
    obj->x = x;
    obj->y = y;
    obj->w = w;
    obj->h = h;
    lv_obj_invalidate(obj);
}

}  // namespace

namespace gfx {

lv_obj_t* first_screen() {
    return screens;
}

void obj_reset() {
    screens = nullptr;
}

lv_area_t obj_abs_area(const lv_obj_t* obj) {
    lv_coord_t x = 0, y = 0;
    for (const lv_obj_t* o = obj; o != nullptr; o = o->parent) {
        x = static_cast<lv_coord_t>(x + o->x);
        y = static_cast<lv_coord_t>(y + o->y);
    }
    // The corners are inclusive: a child at x 5 and 20 wide in a parent at absolute x 10 spans 15
    // to 34. A width of 0 puts x2 one left of x1.
    return {x, y, static_cast<lv_coord_t>(x + obj->w - 1), static_cast<lv_coord_t>(y + obj->h - 1)};
}

const ObjClass base_class = {panel_style, draw_plain, plain_covers, nullptr, nullptr};

// Sets the defaults first and lets copy override position, size and style; type-specific data is
// left to the caller and children are not copied. Nothing is invalidated here, so that falls to
// the create functions too.
lv_obj_t* obj_new(lv_obj_t* parent, const lv_obj_t* copy, const ObjClass& cls) {
    auto* obj = static_cast<lv_obj_t*>(lv_mem_alloc(sizeof(lv_obj_t)));
    if (obj == nullptr) return nullptr;
    // Zeroing gives null links and an empty ext, so release can run even on a label whose text
    // could not be allocated.
    std::memset(obj, 0, sizeof(*obj));
    obj->parent = parent;
    obj->cls = &cls;
    obj->style = default_style(parent, cls);
    if (parent == nullptr) {
        obj->w = disp_hor_res();
        obj->h = disp_ver_res();
        append(&screens, obj);
    } else {
        obj->w = LV_DPI * 2;
        obj->h = LV_DPI;
        append(&parent->first_child, obj);
    }
    if (copy != nullptr) {
        obj->x = copy->x;
        obj->y = copy->y;
        obj->w = copy->w;
        obj->h = copy->h;
        obj->style = copy->style;
    }
    return obj;
}

void obj_resize(lv_obj_t* obj, lv_coord_t w, lv_coord_t h) {
    set_geometry(obj, obj->x, obj->y, w, h);
}

}  // namespace gfx

lv_obj_t* lv_obj_create(lv_obj_t* parent, const lv_obj_t* copy) {
    lv_obj_t* obj = gfx::obj_new(parent, copy, gfx::base_class);
    lv_obj_invalidate(obj);
    return obj;
}

lv_res_t lv_obj_del(lv_obj_t* obj) {
    if (obj == nullptr) return LV_RES_INV;
    // The area depends on the record and, for a screen, on its still being the active one, so this
    // comes before the unlinking and freeing.
    lv_obj_invalidate(obj);
    if (obj->parent != nullptr) {
        unlink(&obj->parent->first_child, obj);
    } else {
        unlink(&screens, obj);
        // Without this the display would keep a pointer to the freed screen. No other screen is
        // loaded in its place.
        if (gfx::disp_active_screen() == obj) gfx::disp_set_active_screen(nullptr);
    }
    free_tree(obj);
    return LV_RES_INV;
}

void lv_obj_clean(lv_obj_t* obj) {
    if (obj == nullptr) return;
    while (obj->first_child != nullptr) lv_obj_del(obj->first_child);
}

void lv_obj_set_pos(lv_obj_t* obj, lv_coord_t x, lv_coord_t y) {
    if (obj != nullptr) set_geometry(obj, x, y, obj->w, obj->h);
}
void lv_obj_set_x(lv_obj_t* obj, lv_coord_t x) {
    if (obj != nullptr) set_geometry(obj, x, obj->y, obj->w, obj->h);
}
void lv_obj_set_y(lv_obj_t* obj, lv_coord_t y) {
    if (obj != nullptr) set_geometry(obj, obj->x, y, obj->w, obj->h);
}
void lv_obj_set_size(lv_obj_t* obj, lv_coord_t w, lv_coord_t h) {
    // Negative sizes become 0 here; the width and height setters go through this function to get
    // the same limit.
    if (obj != nullptr) set_geometry(obj, obj->x, obj->y, w < 0 ? 0 : w, h < 0 ? 0 : h);
}
void lv_obj_set_width(lv_obj_t* obj, lv_coord_t w) {
    if (obj != nullptr) lv_obj_set_size(obj, w, obj->h);
}
void lv_obj_set_height(lv_obj_t* obj, lv_coord_t h) {
    if (obj != nullptr) lv_obj_set_size(obj, obj->w, h);
}

// Works in display coordinates and converts at the end, so base need not share obj's parent. With
// base at x 50 and 40 wide, LV_ALIGN_OUT_RIGHT_TOP, x_mod 5 and obj's parent at x 20, the new x is
// 50 + 40 + 5 - 20 = 75. The position is computed once and does not follow later moves of base.
void lv_obj_align(lv_obj_t* obj, const lv_obj_t* base, lv_align_t align, lv_coord_t x_mod, lv_coord_t y_mod) {
    if (obj == nullptr) return;
    if (base == nullptr) base = obj->parent;
    if (base == nullptr) return;  // a screen has nothing to align to
    const lv_area_t b = gfx::obj_abs_area(base);
    const int bw = base->w, bh = base->h, w = obj->w, h = obj->h;
    int x = 0, y = 0;  // the target's top-left relative to the base's top-left
    switch (align) {
        case LV_ALIGN_CENTER:
            // Each half is rounded down by itself: a width of 31 in a base of 100 gives 50 - 15 =
            // 35, where (100 - 31) / 2 would give 34.
            x = bw / 2 - w / 2, y = bh / 2 - h / 2;
            break;
        case LV_ALIGN_IN_TOP_LEFT:
            x = 0, y = 0;
            break;
        case LV_ALIGN_IN_TOP_MID:
            x = bw / 2 - w / 2, y = 0;
            break;
        case LV_ALIGN_IN_TOP_RIGHT:
            x = bw - w, y = 0;
            break;
        case LV_ALIGN_IN_BOTTOM_LEFT:
            x = 0, y = bh - h;
            break;
        case LV_ALIGN_IN_BOTTOM_MID:
            x = bw / 2 - w / 2, y = bh - h;
            break;
        case LV_ALIGN_IN_BOTTOM_RIGHT:
            x = bw - w, y = bh - h;
            break;
        case LV_ALIGN_IN_LEFT_MID:
            x = 0, y = bh / 2 - h / 2;
            break;
        case LV_ALIGN_IN_RIGHT_MID:
            x = bw - w, y = bh / 2 - h / 2;
            break;
        case LV_ALIGN_OUT_TOP_LEFT:
            x = 0, y = -h;
            break;
        case LV_ALIGN_OUT_TOP_MID:
            x = bw / 2 - w / 2, y = -h;
            break;
        case LV_ALIGN_OUT_TOP_RIGHT:
            x = bw - w, y = -h;
            break;
        case LV_ALIGN_OUT_BOTTOM_LEFT:
            x = 0, y = bh;
            break;
        case LV_ALIGN_OUT_BOTTOM_MID:
            x = bw / 2 - w / 2, y = bh;
            break;
        case LV_ALIGN_OUT_BOTTOM_RIGHT:
            x = bw - w, y = bh;
            break;
        case LV_ALIGN_OUT_LEFT_TOP:
            x = -w, y = 0;
            break;
        case LV_ALIGN_OUT_LEFT_MID:
            x = -w, y = bh / 2 - h / 2;
            break;
        case LV_ALIGN_OUT_LEFT_BOTTOM:
            x = -w, y = bh - h;
            break;
        case LV_ALIGN_OUT_RIGHT_TOP:
            x = bw, y = 0;
            break;
        case LV_ALIGN_OUT_RIGHT_MID:
            x = bw, y = bh / 2 - h / 2;
            break;
        case LV_ALIGN_OUT_RIGHT_BOTTOM:
            x = bw, y = bh - h;
            break;
        default:
            return;
    }
    lv_coord_t px = 0, py = 0;
    if (obj->parent != nullptr) {
        const lv_area_t p = gfx::obj_abs_area(obj->parent);
        px = p.x1;
        py = p.y1;
    }
    lv_obj_set_pos(obj, static_cast<lv_coord_t>(b.x1 + x + x_mod - px),
                   static_cast<lv_coord_t>(b.y1 + y + y_mod - py));
}

lv_coord_t lv_obj_get_x(const lv_obj_t* obj) {
    return obj != nullptr ? obj->x : 0;
}
lv_coord_t lv_obj_get_y(const lv_obj_t* obj) {
    return obj != nullptr ? obj->y : 0;
}
lv_coord_t lv_obj_get_width(const lv_obj_t* obj) {
    return obj != nullptr ? obj->w : 0;
}
lv_coord_t lv_obj_get_height(const lv_obj_t* obj) {
    return obj != nullptr ? obj->h : 0;
}

void lv_obj_get_coords(const lv_obj_t* obj, lv_area_t* cords_p) {
    if (obj != nullptr && cords_p != nullptr) *cords_p = gfx::obj_abs_area(obj);
}

lv_obj_t* lv_obj_get_parent(const lv_obj_t* obj) {
    return obj != nullptr ? obj->parent : nullptr;
}

lv_obj_t* lv_obj_get_screen(const lv_obj_t* obj) {
    if (obj == nullptr) return nullptr;
    while (obj->parent != nullptr) obj = obj->parent;
    return const_cast<lv_obj_t*>(obj);
}

lv_obj_t* lv_obj_get_child(const lv_obj_t* obj, const lv_obj_t* child) {
    if (obj == nullptr) return nullptr;
    // The list runs oldest first; the answer is the one just before child (or the last one).
    lv_obj_t* found = nullptr;
    // With children A, B and C, a null child runs to the end and gives C, then C gives B and B
    // gives A. Passing A stops at once with found still null, which ends an iteration.
    for (lv_obj_t* c = obj->first_child; c != nullptr && c != child; c = c->next) found = c;
    if (child != nullptr && found != nullptr && found->next != child) return nullptr;  // not a child of obj
    return found;
}

uint16_t lv_obj_count_children(const lv_obj_t* obj) {
    uint16_t n = 0;
    if (obj != nullptr) {
        for (const lv_obj_t* c = obj->first_child; c != nullptr; c = c->next) n++;
    }
    return n;
}

void lv_obj_set_style(lv_obj_t* obj, const lv_style_t* style) {
    if (obj == nullptr) return;
    if (style == nullptr && obj->parent == nullptr) return;  // a screen has no parent to take a style from
    // Only the pointer is kept, so the style must outlive its use here. Null makes obj inherit
    // again.
    obj->style = style;
    // The style reaches the children that inherit it, and a label's size depends on its font.
    gfx::for_each_in_subtree(obj, restyled);
    // Refitting invalidates only objects whose size changes, so a new colour alone needs this. The
    // area takes in the children too, as they are clipped to obj.
    lv_obj_invalidate(obj);
}

const lv_style_t* lv_obj_get_style(const lv_obj_t* obj) {
    for (; obj != nullptr; obj = obj->parent) {
        if (obj->style != nullptr) return obj->style;
    }
    return nullptr;
}

void lv_obj_report_style_mod(lv_style_t* style) {
    gfx::for_each_obj(screens, [style](lv_obj_t* o) {
        // The style in effect is compared, not the stored one, so objects that inherit it are
        // reached as well. A null style matches every object.
        if (style != nullptr && lv_obj_get_style(o) != style) return;
        restyled(o);
        lv_obj_invalidate(o);
    });
}

void lv_obj_invalidate(const lv_obj_t* obj) {
    if (obj == nullptr) return;
    lv_area_t area;
    if (visible_area(obj, &area)) gfx::disp_invalidate(&area);
}
