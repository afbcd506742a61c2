// A picture to draw the window on: filled and outlined rectangles, discs, pictures scaled up, and text in the
// DejaVu faces (Debian's fonts-dejavu-core) rendered by SDL2_ttf.
#pragma once
#include <cstdint>
#include <string>

#include "vboard/picture_files.h"

namespace vboard {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// The window's faces: labels small, normal and as a title; the console and the clock in a fixed-width face.
enum class FontSize { Small, Large, Title, Fixed };

class Canvas {
  public:
    Canvas(int width, int height);
    // Opens the faces, once per process; an error text naming the font file, or "".
    static std::string openFonts();

    const RgbPicture& picture() const { return picture_; }
    int width() const { return picture_.width; }
    int height() const { return picture_.height; }

    void fill(Rect r, std::uint32_t rgb);
    void frame(Rect r, std::uint32_t rgb, int thickness = 1);
    void disc(int cx, int cy, int radius, std::uint32_t rgb);
    // Draws `text` (UTF-8) with its top left corner at (x, y), blended over what is there; returns the x
    // after it.
    int text(int x, int y, const std::string& text, std::uint32_t rgb, FontSize size = FontSize::Large);
    // `text` centred in `r`.
    void centredText(Rect r, const std::string& text, std::uint32_t rgb, FontSize size = FontSize::Large);
    // An RGB picture scaled up by a whole factor, its top left at (x, y).
    void blit(int x, int y, const std::uint8_t* rgb, int width, int height, int scale);

    // The width `text` takes, and the height of a line.
    static int textWidth(const std::string& text, FontSize size);
    static int lineHeight(FontSize size);

  private:
    void put(int x, int y, std::uint32_t rgb);
    RgbPicture picture_;
};

}  // namespace vboard
