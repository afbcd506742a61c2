/*
 * Turns a UTF-8 string into positioned glyphs and measures it. TextWalker::next decodes one code
 * point at a time, consumes newlines and colour commands itself, and hands back each other letter
 * with its pen position. text_size runs that walk to the end and derives the size from the totals
 * the walker gathered, which are final only once next has returned false.
 */
#include "text.h"

namespace gfx {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Callers must test for the terminating zero first: on it this returns 0 and still advances, past
// the end of the text.
uint32_t utf8_next(const char* text, uint32_t* i) {
    const auto* s = reinterpret_cast<const unsigned char*>(text) + *i;
    const unsigned char c = s[0];
    if (c < 0x80) {
        *i += 1;
        return c;
    }
    int len = 0;
    uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        len = 2, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, cp = c & 0x07;
    } else {
        *i += 1;
        return 0xFFFD;
    }
    for (int k = 1; k < len; k++) {
        if ((s[k] & 0xC0) != 0x80) {  // also stops at the terminating zero
            *i += 1;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        cp = (cp << 6) | (s[k] & 0x3F);
    }
    *i += static_cast<uint32_t>(len);
    return cp;
}

// "#RRGGBB " at text_[at]: six hexadecimal digits and a blank after the "#".
bool TextWalker::colour_command(uint32_t at, lv_color_t* color) const {
    uint32_t rgb = 0;
    for (uint32_t k = 1; k <= 6; k++) {
        // The terminating zero is no hexadecimal digit, so a text that ends early fails here
        // before anything beyond it is read.
        const int v = hex_value(text_[at + k]);
        if (v < 0) return false;
        rgb = rgb << 4 | static_cast<uint32_t>(v);
    }
    if (text_[at + 7] != ' ') return false;
    *color = lv_color_hex(rgb);
    return true;
}

bool TextWalker::next(Letter* out) {
    while (text_[pos_] != '\0') {
        const uint32_t at = pos_;
        const uint32_t letter = utf8_next(text_, &pos_);
        if (letter == '\n') {
            line_++;
            // in_colour_ stays as it is, so a colour carries on across the line break.
            x_ = 0;
            continue;
        }
        if (recolor_ && letter == '#') {
            // Inside a colour, the next '#' closes it, even when six digits and a blank follow.
            if (in_colour_) {
                in_colour_ = false;
                continue;
            }
            if (colour_command(at, &colour_)) {
                in_colour_ = true;
                pos_ = at + 8;
                continue;
            }
        }
        // A '#' that begins no valid command also gets here and is returned as an ordinary letter.
        const lv_font_glyph_dsc_t* glyph = lv_font_get_glyph_dsc(font_, letter);
        *out = {letter, glyph, x_, line_, in_colour_, colour_};
        if (glyph != nullptr) {
            // The line ends at the last letter's advance, or at its ink where that reaches further (a symbol
            // may be a pixel wider than its advance); the letter space only separates letters.
            const lv_coord_t advance_end = static_cast<lv_coord_t>(x_ + glyph->adv_w);
            const lv_coord_t ink_end = static_cast<lv_coord_t>(x_ + glyph->ofs_x + glyph->box_w);
            // With x_ 10, adv_w 8, ofs_x 1 and box_w 8, the advance ends at 18 and the ink at 19,
            // so the line is 19 wide; a letter space of 2 puts the next letter at 20.
            const lv_coord_t end = advance_end > ink_end ? advance_end : ink_end;
            if (end > max_width_) max_width_ = end;
            x_ = static_cast<lv_coord_t>(advance_end + letter_space_);
        }
        return true;
    }
    return false;
}

lv_point_t text_size(const char* text, const lv_font_t* font, lv_coord_t letter_space, lv_coord_t line_space,
                     bool recolor) {
    TextWalker walker(text, font, letter_space, recolor);
    Letter l;
    while (walker.next(&l)) {
    }
    const int lines = walker.lines();
    // Three lines of height 16 with spacing 4 give 48 + 8 = 56. An empty text counts as one line
    // of width 0, and a trailing newline adds a line.
    return {walker.max_width(),
            static_cast<lv_coord_t>(lines * font->line_height + (lines - 1) * line_space)};
}

}  // namespace gfx
