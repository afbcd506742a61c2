// A picture to draw the window on: filled and outlined rectangles, discs, and text in the tree's 12 x 6, 16 x
// 8 and 24 x 12 monospaced fonts (the panel driver's generated ASCII fonts), at any whole scale.
#pragma once
#include <cstdint>
#include <string>

#include "vboard/picture_files.h"

namespace vboard {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

enum class FontSize { Small, Large, Title };  // 12 x 6, 16 x 8 and 24 x 12 pixels a character

class Canvas {
  public:
    Canvas(int width, int height);
    const RgbPicture& picture() const { return picture_; }
    int width() const { return picture_.width; }
    int height() const { return picture_.height; }

    void fill(Rect r, std::uint32_t rgb);
    void frame(Rect r, std::uint32_t rgb, int thickness = 1);
    void disc(int cx, int cy, int radius, std::uint32_t rgb);
    // Draws `text` with its top left corner at (x, y); returns the x after it. Characters outside 32 to 126
    // show as '?'.
    int text(int x, int y, const std::string& text, std::uint32_t rgb, FontSize size = FontSize::Large,
             int scale = 1);
    // `text` centred in `r`.
    void centredText(Rect r, const std::string& text, std::uint32_t rgb, FontSize size = FontSize::Large);
    // An RGB picture scaled up by a whole factor, its top left at (x, y).
    void blit(int x, int y, const std::uint8_t* rgb, int width, int height, int scale);

    static int charWidth(FontSize size) {
        return size == FontSize::Small ? 6 : size == FontSize::Large ? 8 : 12;
    }
    static int charHeight(FontSize size) {
        return size == FontSize::Small ? 12 : size == FontSize::Large ? 16 : 24;
    }
    // Whether the glyph of `c` sets the pixel at column `x`, row `y` of its cell.
    static bool glyphPixel(char c, int x, int y, FontSize size);

  private:
    void put(int x, int y, std::uint32_t rgb);
    RgbPicture picture_;
};

}  // namespace vboard
