// The configuration values this library implements; anything else would build but draw or behave otherwise.
#include "lvgl.h"

// The bit-fields of lv_color_t and the two bytes per source pixel in draw_picture() are fixed to
// this format.
static_assert(LV_COLOR_DEPTH == 16 && LV_COLOR_16_SWAP == 0, "pixels are RGB 5-6-5 in processor byte order");
static_assert(LV_MEM_CUSTOM == 0, "objects live in the library's own heap");
static_assert(LV_TICK_CUSTOM == 0, "the tick is fed by lv_tick_inc()");
static_assert(LV_TXT_ENC == LV_TXT_ENC_UTF8, "texts are decoded as UTF-8");
// draw_glyph() unpacks two pixels from each byte, high half first, and has no path for another
// depth.
static_assert(LV_ANTIALIAS == 1, "glyphs are drawn anti-aliased from their 4-bit coverage");
static_assert(LV_USE_LOG == 0 && LV_USE_GPU == 0 && LV_USE_FILESYSTEM == 0, "no log, GPU or file system");
static_assert(LV_FONT_ROBOTO_16 == 1 && LV_FONT_ROBOTO_22 == 1, "the two fonts are built in");
static_assert(LV_FONT_ROBOTO_12 == 0 && LV_FONT_ROBOTO_28 == 0 && LV_FONT_UNSCII_8 == 0,
              "no other fonts exist");
// At 256 a uint8_t count would wrap to 0.
static_assert(LV_INV_BUF_SIZE >= 1 && LV_INV_BUF_SIZE <= 255, "invalidated areas are counted in a byte");
