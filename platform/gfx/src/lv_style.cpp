// The built-in styles.
#include <cstring>

#include "obj_internal.h"

// Fills the global styles at run time from a few colours; until styles_init has run they are all
// zero and have no font. make_style builds a complete opaque style, and styles_init copies and
// adjusts the results, so a style must be filled before another is copied from it.
lv_style_t lv_style_scr;
lv_style_t lv_style_plain;
lv_style_t lv_style_plain_color;
lv_style_t lv_style_pretty;
lv_style_t lv_style_transp;

namespace {

lv_style_t make_style(lv_color_t body, lv_color_t grad, lv_color_t text) {
    lv_style_t s;
    // What is not set below stays 0, among it the border width, which of the built-in styles only
    // lv_style_pretty raises, to 2.
    std::memset(&s, 0, sizeof(s));
    s.body.main_color = body;
    s.body.grad_color = grad;
    s.body.opa = LV_OPA_COVER;
    s.body.border.color = lv_color_hex(0x000000);
    s.body.border.opa = LV_OPA_COVER;
    s.text.color = text;
    s.text.font = LV_FONT_DEFAULT;
    s.text.opa = LV_OPA_COVER;
    s.image.color = text;
    s.image.intense = LV_OPA_TRANSP;
    s.image.opa = LV_OPA_COVER;
    return s;
}

}  // namespace

namespace gfx {

void styles_init() {
    const lv_color_t white = lv_color_hex(0xFFFFFF);
    const lv_color_t dark_text = lv_color_hex(0x303030);
    lv_style_scr = make_style(white, white, dark_text);
    lv_style_plain = lv_style_scr;
    const lv_color_t blue = lv_color_hex(0x5596D8);
    lv_style_plain_color = make_style(blue, blue, lv_color_hex(0xF0F0F0));
    lv_style_pretty = make_style(white, lv_color_hex(0xC0C0C0), dark_text);
    lv_style_pretty.body.border.color = lv_color_hex(0x0B1928);
    lv_style_pretty.body.border.width = 2;
    lv_style_pretty.body.border.opa = LV_OPA_30;
    lv_style_transp = lv_style_plain;
    // Only the body and the border turn transparent; text and image keep full opacity.
    lv_style_transp.body.opa = LV_OPA_TRANSP;
    lv_style_transp.body.border.opa = LV_OPA_TRANSP;
}

}  // namespace gfx

void lv_style_copy(lv_style_t* dest, const lv_style_t* src) {
    if (dest == nullptr || src == nullptr) return;
    std::memcpy(dest, src, sizeof(lv_style_t));
}
