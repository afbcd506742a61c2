// Containers: plain objects with a layout setting (only LV_LAYOUT_OFF).
#include "draw.h"
#include "obj_internal.h"

namespace {

// The address of the class marks the type; ext.cont is read only after this test, and null counts
// as no container.
bool is_cont(const lv_obj_t* obj) {
    return obj != nullptr && obj->cls == &gfx::cont_class;
}

// Without a theme, containers get the built-in bordered style.
const lv_style_t* default_style(const lv_theme_t* th) {
    return th != nullptr ? th->style.cont : &lv_style_pretty;
}

}  // namespace

namespace gfx {

const ObjClass cont_class = {default_style, draw_plain, plain_covers, nullptr, nullptr};

}  // namespace gfx

lv_obj_t* lv_cont_create(lv_obj_t* parent, const lv_obj_t* copy) {
    lv_obj_t* cont = gfx::obj_new(parent, copy, gfx::cont_class);
    if (cont == nullptr) return nullptr;
    // With no copy, or a copy of another type, the layout stays as obj_new() left it.
    if (is_cont(copy)) cont->ext.cont.layout = copy->ext.cont.layout;
    lv_obj_invalidate(cont);
    return cont;
}

// Other objects and other layout values are ignored without notice.
void lv_cont_set_layout(lv_obj_t* cont, lv_layout_t layout) {
    if (is_cont(cont) && layout == LV_LAYOUT_OFF) cont->ext.cont.layout = layout;
}

lv_layout_t lv_cont_get_layout(const lv_obj_t* cont) {
    return is_cont(cont) ? cont->ext.cont.layout : lv_layout_t{LV_LAYOUT_OFF};
}

void lv_cont_set_style(lv_obj_t* cont, lv_cont_style_t type, const lv_style_t* style) {
    if (type == LV_CONT_STYLE_MAIN) lv_obj_set_style(cont, style);
}
