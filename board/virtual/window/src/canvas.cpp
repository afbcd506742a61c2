#include "vboard/canvas.h"

#include <algorithm>

#include "window_font.h"

namespace vboard {

Canvas::Canvas(int width, int height) {
    picture_.width = width;
    picture_.height = height;
    picture_.rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
}

void Canvas::put(int x, int y, std::uint32_t rgb) {
    if (x < 0 || y < 0 || x >= picture_.width || y >= picture_.height) return;
    std::uint8_t* p = &picture_.rgb[3 * (static_cast<std::size_t>(y) * picture_.width + x)];
    p[0] = static_cast<std::uint8_t>(rgb >> 16);
    p[1] = static_cast<std::uint8_t>(rgb >> 8);
    p[2] = static_cast<std::uint8_t>(rgb);
}

void Canvas::fill(Rect r, std::uint32_t rgb) {
    const int x0 = std::max(r.x, 0), x1 = std::min(r.x + r.w, picture_.width);
    const int y0 = std::max(r.y, 0), y1 = std::min(r.y + r.h, picture_.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) put(x, y, rgb);
}

void Canvas::frame(Rect r, std::uint32_t rgb, int t) {
    fill({r.x, r.y, r.w, t}, rgb);
    fill({r.x, r.y + r.h - t, r.w, t}, rgb);
    fill({r.x, r.y, t, r.h}, rgb);
    fill({r.x + r.w - t, r.y, t, r.h}, rgb);
}

void Canvas::disc(int cx, int cy, int radius, std::uint32_t rgb) {
    for (int y = -radius; y <= radius; ++y)
        for (int x = -radius; x <= radius; ++x)
            if (x * x + y * y <= radius * radius) put(cx + x, cy + y, rgb);
}

bool Canvas::glyphPixel(char c, int x, int y, FontSize size) {
    const int index = (c < 32 || c > 126) ? '?' - 32 : c - 32;
    const int h = charHeight(size), bytesPerColumn = (h + 7) / 8;
    if (x < 0 || y < 0 || x >= charWidth(size) || y >= h) return false;
    const std::uint8_t* g = size == FontSize::Small   ? windowfont::glyph12x6(index)
                            : size == FontSize::Large ? windowfont::glyph16x8(index)
                                                      : windowfont::glyph24x12(index);
    return (g[x * bytesPerColumn + y / 8] >> (7 - y % 8)) & 1;
}

int Canvas::text(int x, int y, const std::string& s, std::uint32_t rgb, FontSize size, int scale) {
    const int w = charWidth(size), h = charHeight(size);
    for (char c : s) {
        for (int gy = 0; gy < h; ++gy)
            for (int gx = 0; gx < w; ++gx)
                if (glyphPixel(c, gx, gy, size)) fill({x + gx * scale, y + gy * scale, scale, scale}, rgb);
        x += w * scale;
    }
    return x;
}

void Canvas::centredText(Rect r, const std::string& s, std::uint32_t rgb, FontSize size) {
    const int w = static_cast<int>(s.size()) * charWidth(size);
    text(r.x + (r.w - w) / 2, r.y + (r.h - charHeight(size)) / 2, s, rgb, size);
}

void Canvas::blit(int x, int y, const std::uint8_t* rgb, int width, int height, int scale) {
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) {
            const std::uint8_t* p = rgb + 3 * (static_cast<std::size_t>(py) * width + px);
            fill({x + px * scale, y + py * scale, scale, scale},
                 static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]);
        }
}

}  // namespace vboard
