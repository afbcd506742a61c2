// Bitmap fonts: anti-aliased glyphs of 4 bits per pixel, made by tools/gfx_fontgen from TrueType fonts.
#ifndef GFX_LV_FONT_H
#define GFX_LV_FONT_H

#include "gfx/lv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One glyph: its box relative to the pen position on the base line and where its pixels start. */
typedef struct {
    uint32_t letter;       /* Unicode code point */
    uint32_t bitmap_index; /* first byte of the glyph's pixels in the font's bitmap */
    uint8_t adv_w;         /* pen advance in pixels */
    uint8_t box_w;         /* width and height of the pixel box */
    uint8_t box_h;
    int8_t ofs_x; /* box left edge right of the pen */
    int8_t ofs_y; /* box bottom edge above the base line (negative: below) */
} lv_font_glyph_dsc_t;

/* A font: glyphs sorted by code point; pixels 4 bits each, two per byte (the left one in the high nibble),
 * rows one after the other, each glyph starting on a byte. */
typedef struct lv_font_struct {
    uint8_t line_height; /* pixels from the top of one text line to the top of the next */
    uint8_t base_line;   /* pixels from the bottom of a line up to the base line */
    uint8_t bpp;         /* bits per pixel of the bitmaps: 4 */
    uint16_t glyph_cnt;
    const lv_font_glyph_dsc_t* glyphs;
    const uint8_t* bitmap;
} lv_font_t;

#define LV_FONT_DECLARE(font_name) extern const lv_font_t font_name;

/* Roboto 16 px and 22 px: ASCII 0x20..0x7E plus the battery (U+F240..U+F244) and charge (U+F0E7) symbols. */
LV_FONT_DECLARE(lv_font_roboto_16)
LV_FONT_DECLARE(lv_font_roboto_22)

/* The glyph of a code point, NULL when the font has none. */
const lv_font_glyph_dsc_t* lv_font_get_glyph_dsc(const lv_font_t* font, uint32_t letter);
static inline uint8_t lv_font_get_line_height(const lv_font_t* font) {
    return font->line_height;
}

#ifdef __cplusplus
}
#endif

#endif /* GFX_LV_FONT_H */
