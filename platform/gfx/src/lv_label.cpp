// Labels: a copy of their text in the library's heap, sized to fit it.
#include <cstring>

#include "draw.h"
#include "obj_internal.h"
#include "text.h"

namespace {

bool is_label(const lv_obj_t* obj) {
    return obj != nullptr && obj->cls == &gfx::label_class;
}

// The body only when asked for (lv_label_set_body_draw), then the text.
void draw(const gfx::Canvas& c, const lv_obj_t* label, const lv_area_t& coords, const lv_area_t& clip,
          const lv_style_t& style) {
    if (label->ext.label.body_draw) gfx::draw_body(c, coords, clip, style);
    gfx::draw_text(c, coords, clip, label->ext.label.text, style, label->ext.label.recolor);
}

bool covers(const lv_obj_t* label, const lv_area_t&, const lv_area_t&, const lv_style_t& style) {
    return label->ext.label.body_draw && style.body.opa >= LV_OPA_MAX;
}

// Fits the label's size to its text in its current style.
void refit(lv_obj_t* label) {
    const lv_style_t* style = lv_obj_get_style(label);
    if (style == nullptr || style->text.font == nullptr) return;
    const lv_point_t size = gfx::text_size(label->ext.label.text, style->text.font, style->text.letter_space,
                                           style->text.line_space, label->ext.label.recolor);
    gfx::obj_resize(label, size.x, size.y);
}

void release(lv_obj_t* label) {
    lv_mem_free(label->ext.label.text);
}

char* copy_text(const char* text) {
    const size_t len = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(lv_mem_alloc(len));
    if (copy != nullptr) std::memcpy(copy, text, len);
    return copy;
}

}  // namespace

namespace gfx {

// Labels take their parent's style.
const ObjClass label_class = {nullptr, draw, covers, refit, release};

}  // namespace gfx

lv_obj_t* lv_label_create(lv_obj_t* parent, const lv_obj_t* copy) {
    if (copy != nullptr && !is_label(copy)) copy = nullptr;
    lv_obj_t* label = gfx::obj_new(parent, copy, gfx::label_class);
    if (label == nullptr) return nullptr;
    label->w = 0;  // sized by its text below
    label->h = 0;
    label->ext.label.text = copy_text(copy != nullptr ? copy->ext.label.text : "Text");
    if (label->ext.label.text == nullptr) {
        lv_obj_del(label);
        return nullptr;
    }
    if (copy != nullptr) {
        label->ext.label.recolor = copy->ext.label.recolor;
        label->ext.label.body_draw = copy->ext.label.body_draw;
    }
    refit(label);
    return label;
}

void lv_label_set_text(lv_obj_t* label, const char* text) {
    if (!is_label(label)) return;
    if (text != nullptr && text != label->ext.label.text) {
        char* copy = copy_text(text);
        if (copy == nullptr) return;  // the heap is full: the old text stays
        lv_mem_free(label->ext.label.text);
        label->ext.label.text = copy;
    }
    lv_obj_invalidate(label);  // the text changes even when the size does not
    refit(label);
}

const char* lv_label_get_text(const lv_obj_t* label) {
    return is_label(label) ? label->ext.label.text : "";
}

void lv_label_set_recolor(lv_obj_t* label, bool en) {
    if (!is_label(label) || label->ext.label.recolor == en) return;
    label->ext.label.recolor = en;
    lv_obj_invalidate(label);
    refit(label);
}

bool lv_label_get_recolor(const lv_obj_t* label) {
    return is_label(label) && label->ext.label.recolor;
}

void lv_label_set_body_draw(lv_obj_t* label, bool en) {
    if (!is_label(label) || label->ext.label.body_draw == en) return;
    label->ext.label.body_draw = en;
    lv_obj_invalidate(label);
}

void lv_label_set_style(lv_obj_t* label, lv_label_style_t type, const lv_style_t* style) {
    if (type == LV_LABEL_STYLE_MAIN) lv_obj_set_style(label, style);
}
