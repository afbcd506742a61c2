// Containers: plain objects with a layout setting (only LV_LAYOUT_OFF).
#include "obj_internal.h"

lv_obj_t* lv_cont_create(lv_obj_t* parent, const lv_obj_t* copy) {
    lv_obj_t* cont = gfx::obj_new(parent, copy, ObjType::Cont);
    if (cont == nullptr) return nullptr;
    if (copy != nullptr && copy->type == ObjType::Cont) cont->ext.cont.layout = copy->ext.cont.layout;
    lv_obj_invalidate(cont);
    return cont;
}

void lv_cont_set_layout(lv_obj_t* cont, lv_layout_t layout) {
    if (cont != nullptr && cont->type == ObjType::Cont && layout == LV_LAYOUT_OFF)
        cont->ext.cont.layout = layout;
}

lv_layout_t lv_cont_get_layout(const lv_obj_t* cont) {
    return cont != nullptr && cont->type == ObjType::Cont ? cont->ext.cont.layout
                                                          : lv_layout_t{LV_LAYOUT_OFF};
}

void lv_cont_set_style(lv_obj_t* cont, lv_cont_style_t type, const lv_style_t* style) {
    if (type == LV_CONT_STYLE_MAIN) lv_obj_set_style(cont, style);
}
