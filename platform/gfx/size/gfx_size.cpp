// A chip image that uses every part of the graphics library, so that its size report shows what the library
// costs in flash and RAM: a full-screen drawing buffer (as the display port has), a screen of pictures and
// labels in both fonts with colour commands, and the periodic handler.
#include "lvgl.h"

namespace {

lv_color_t color_buf[320 * 240];
lv_style_t text_style;
volatile uint32_t flushed_pixels;

const uint8_t dot_map[4] = {0xFF, 0xFF, 0x00, 0xF8};
const lv_img_dsc_t dot = {{LV_IMG_CF_TRUE_COLOR, 0, 0, 2, 1}, sizeof dot_map, dot_map};

void flush(lv_disp_drv_t* drv, const lv_area_t* area, lv_color_t* color_p) {
    flushed_pixels = flushed_pixels +
                     static_cast<uint32_t>(lv_area_get_width(area) * lv_area_get_height(area)) +
                     color_p[0].full;
    lv_disp_flush_ready(drv);
}

bool read_nothing(lv_indev_drv_t*, lv_indev_data_t*) {
    return false;
}

}  // namespace

int main() {
    lv_init();
    lv_disp_setup(color_buf, 320 * 240, 320, 240, flush, nullptr);
    lv_indev_drv_t indev;
    lv_indev_drv_init(&indev);
    indev.type = LV_INDEV_TYPE_KEYPAD;
    indev.read_cb = read_nothing;
    lv_indev_drv_register(&indev);

    lv_theme_set_current(lv_theme_night_init(210, nullptr));
    lv_obj_t* win = lv_cont_create(lv_scr_act(), nullptr);
    lv_obj_set_size(win, lv_obj_get_width(lv_scr_act()), lv_obj_get_height(lv_scr_act()));
    lv_cont_set_layout(win, LV_LAYOUT_OFF);
    lv_obj_t* img = lv_img_create(win, nullptr);
    lv_img_set_src(img, &dot);
    lv_obj_align(img, nullptr, LV_ALIGN_IN_TOP_LEFT, 8, 15);
    lv_style_copy(&text_style, &lv_style_plain_color);
    const lv_font_t* const fonts[] = {&lv_font_roboto_16, &lv_font_roboto_22};
    for (const lv_font_t* font : fonts) {
        text_style.text.font = font;
        lv_obj_t* label = lv_label_create(win, nullptr);
        lv_label_set_style(label, LV_LABEL_STYLE_MAIN, &text_style);
        lv_label_set_recolor(label, true);
        lv_label_set_text(label, "#00FF00 " LV_SYMBOL_BATTERY_FULL LV_SYMBOL_CHARGE "#");
        lv_obj_align(label, nullptr, LV_ALIGN_IN_TOP_LEFT, 280, 15);
    }
    lv_obj_report_style_mod(&text_style);
    for (;;) {
        lv_tick_inc(1);
        lv_task_handler();
    }
}
