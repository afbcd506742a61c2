// The night theme: a dark screen and panels, tinted by one hue, with light text.
#include "obj_internal.h"

namespace {

// Builds three static styles from one hue and hands them out through one static theme record, so a
// second lv_theme_night_init rewrites the same theme instead of making another. Initialising does
// not select it: new objects take their default styles from it only after lv_theme_set_current has
// stored it.
lv_style_t night_scr;
lv_style_t night_panel;
lv_style_t night_cont;
lv_theme_t night;
lv_theme_t* current;

bool is_screen_style(const lv_style_t* style) {
    return style == &lv_style_scr || style == &night_scr;
}

}  // namespace

namespace gfx {

void theme_reset() {
    current = nullptr;
}

}  // namespace gfx

lv_theme_t* lv_theme_night_init(uint16_t hue, const lv_font_t* font) {
    if (font == nullptr) font = LV_FONT_DEFAULT;
    const lv_color_t text = lv_color_hsv_to_rgb(hue, 5, 95);

    lv_style_copy(&night_scr, &lv_style_plain);
    night_scr.body.main_color = lv_color_hsv_to_rgb(hue, 11, 30);
    night_scr.body.grad_color = lv_color_hsv_to_rgb(hue, 11, 30);
    night_scr.text.color = text;
    night_scr.text.font = font;
    night_scr.image.color = text;

    // Each style starts as a copy of the one before, so text colour and font come from night_scr
    // and the border of night_cont from night_panel; the order of these blocks matters.
    lv_style_copy(&night_panel, &night_scr);
    night_panel.body.main_color = lv_color_hsv_to_rgb(hue, 11, 40);
    night_panel.body.grad_color = lv_color_hsv_to_rgb(hue, 11, 20);
    night_panel.body.border.color = lv_color_hsv_to_rgb(hue, 10, 25);
    night_panel.body.border.width = 1;
    night_panel.body.border.opa = LV_OPA_COVER;

    lv_style_copy(&night_cont, &night_panel);
    night_cont.body.main_color = lv_color_hsv_to_rgb(hue, 10, 35);
    night_cont.body.grad_color = lv_color_hsv_to_rgb(hue, 10, 35);

    night.style.scr = &night_scr;
    night.style.bg = &night_scr;
    night.style.panel = &night_panel;
    night.style.cont = &night_cont;
    // Objects already drawn with these styles follow a new hue.
    lv_obj_report_style_mod(&night_scr);
    lv_obj_report_style_mod(&night_panel);
    lv_obj_report_style_mod(&night_cont);
    return &night;
}

void lv_theme_set_current(lv_theme_t* th) {
    current = th;
    if (th == nullptr) return;
    for (lv_obj_t* scr = gfx::first_screen(); scr != nullptr; scr = scr->next) {
        // Screens given another style are left alone. Objects below keep the style they were
        // created with, and those without one inherit the new screen style.
        if (is_screen_style(scr->style) && scr->style != th->style.scr) lv_obj_set_style(scr, th->style.scr);
    }
}

lv_theme_t* lv_theme_get_current(void) {
    return current;
}
