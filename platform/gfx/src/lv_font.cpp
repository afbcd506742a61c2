/*
 * Looks up a letter's glyph by binary search; the result points into the font's own table.
 */
#include "lvgl.h"

const lv_font_glyph_dsc_t* lv_font_get_glyph_dsc(const lv_font_t* font, uint32_t letter) {
    if (font == nullptr) return nullptr;
    // The glyphs are sorted by code point.
    uint32_t lo = 0, hi = font->glyph_cnt;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (font->glyphs[mid].letter < letter) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    // lo equals glyph_cnt when every letter is smaller, so the bound is tested first.
    return lo < font->glyph_cnt && font->glyphs[lo].letter == letter ? &font->glyphs[lo] : nullptr;
}
