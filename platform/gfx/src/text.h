// Walking a label's text: UTF-8 decoding, line breaks and colour commands, shared by measuring and drawing so
// both agree on where every letter goes.
#ifndef GFX_TEXT_H
#define GFX_TEXT_H

#include "lvgl.h"

namespace gfx {

/* The code point at text[*i], advancing *i past it. A malformed sequence gives U+FFFD and advances by one
 * byte; never reads past the terminating zero. */
uint32_t utf8_next(const char* text, uint32_t* i);

struct Letter {
    uint32_t letter;
    const lv_font_glyph_dsc_t* glyph; /* NULL: the font has none; it takes no room */
    lv_coord_t x;                     /* pen position from the line's start */
    uint16_t line;
    bool recoloured;  /* inside a colour command */
    lv_color_t color; /* its colour when recoloured */
};

class TextWalker {
  public:
    TextWalker(const char* text, const lv_font_t* font, lv_coord_t letter_space, bool recolor)
        : text_(text), font_(font), letter_space_(letter_space), recolor_(recolor) {}
    /* The next drawable letter; false at the end of the text. */
    bool next(Letter* out);
    /* The widest line and the number of lines seen so far. */
    lv_coord_t max_width() const { return max_width_; }
    uint16_t lines() const { return static_cast<uint16_t>(line_ + 1); }

  private:
    bool colour_command(uint32_t at, lv_color_t* color) const;

    const char* text_;
    const lv_font_t* font_;
    lv_coord_t letter_space_;
    bool recolor_;
    uint32_t pos_ = 0;
    lv_coord_t x_ = 0;
    uint16_t line_ = 0;
    lv_coord_t max_width_ = 0;
    bool in_colour_ = false;
    lv_color_t colour_{};
};

/* Width and height of text in font. */
lv_point_t text_size(const char* text, const lv_font_t* font, lv_coord_t letter_space, lv_coord_t line_space,
                     bool recolor);

}  // namespace gfx

#endif  // GFX_TEXT_H
