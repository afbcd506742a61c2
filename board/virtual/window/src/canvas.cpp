/*
 * Draws into an RGB picture held in memory: rectangles, discs, text and enlarged images, in
 * 0xRRGGBB colours at pixel positions. Shapes and images go down to put, which drops what lies
 * outside the picture, while text blends its glyphs straight into the same bytes under its own
 * bounds check. The open fonts are shared by all canvases, and openFonts has to come first, since
 * without a font text draws nothing and measures 0.
 */
#include "vboard/canvas.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <array>

namespace vboard {

namespace {

// Pixel heights of the faces, and their files.
struct Face {
    const char* file;
    int pixels;
};
constexpr std::array<Face, 4> kFaces = {{{T60_WINDOW_FONT_DIR "/DejaVuSans.ttf", 11},
                                         {T60_WINDOW_FONT_DIR "/DejaVuSans.ttf", 14},
                                         {T60_WINDOW_FONT_DIR "/DejaVuSans-Bold.ttf", 20},
                                         {T60_WINDOW_FONT_DIR "/DejaVuSansMono.ttf", 13}}};

std::array<TTF_Font*, kFaces.size()>& fonts() {
    static std::array<TTF_Font*, kFaces.size()> open{};
    return open;
}

// The enumerator's value is the index into kFaces, so the two must keep the same order. Null until
// openFonts has loaded the face.
TTF_Font* font(FontSize size) {
    return fonts()[static_cast<std::size_t>(size)];
}

}  // namespace

// An empty string means success; once the faces are open, a further call returns at once.
std::string Canvas::openFonts() {
    if (fonts()[0]) return {};
    if (!TTF_WasInit() && TTF_Init() != 0) return std::string("window: no text rendering: ") + TTF_GetError();
    for (std::size_t i = 0; i < kFaces.size(); ++i) {
        fonts()[i] = TTF_OpenFont(kFaces[i].file, kFaces[i].pixels);
        if (!fonts()[i])
            return std::string("window: cannot read the font ") + kFaces[i].file + " (" + TTF_GetError() +
                   "; scripts/setup.sh installs fonts-dejavu-core)";
        TTF_SetFontHinting(fonts()[i], TTF_HINTING_LIGHT);
    }
    return {};
}

Canvas::Canvas(int width, int height) {
    picture_.width = width;
    picture_.height = height;
    picture_.rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
}

// 0xF0B040 is stored as the bytes F0, B0, 40: red first, three to a pixel, rows without padding.
void Canvas::put(int x, int y, std::uint32_t rgb) {
    if (x < 0 || y < 0 || x >= picture_.width || y >= picture_.height) return;
    std::uint8_t* p = &picture_.rgb[3 * (static_cast<std::size_t>(y) * picture_.width + x)];
    p[0] = static_cast<std::uint8_t>(rgb >> 16);
    p[1] = static_cast<std::uint8_t>(rgb >> 8);
    p[2] = static_cast<std::uint8_t>(rgb);
}

// Clipped before the loops, so a huge rectangle costs no more than the picture: x = -6 with w = 12
// fills columns 0 to 5.
void Canvas::fill(Rect r, std::uint32_t rgb) {
    const int x0 = std::max(r.x, 0), x1 = std::min(r.x + r.w, picture_.width);
    const int y0 = std::max(r.y, 0), y1 = std::min(r.y + r.h, picture_.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) put(x, y, rgb);
}

// The edges lie inside the rectangle, `t` pixels thick.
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

// Returns the x where the text ended, so that pieces can be chained along a line; `x` itself when
// nothing could be drawn.
int Canvas::text(int x, int y, const std::string& s, std::uint32_t rgb, FontSize size) {
    TTF_Font* f = font(size);
    if (!f || s.empty()) return x;
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(f, s.c_str(), SDL_Color{255, 255, 255, 255});
    if (!rendered) return x;
    // Converted to a fixed layout, so that the coverage is the top byte of each 32-bit pixel.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(rendered);
    if (!argb) return x;
    // The glyphs' coverage blends the colour over the picture.
    const int ink[3] = {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                        static_cast<int>(rgb & 0xFF)};
    for (int gy = 0; gy < argb->h; ++gy) {
        // The pitch counts bytes and may exceed the pixels' own width, hence the step in bytes
        // before the cast.
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(argb->pixels) + gy * argb->pitch);
        for (int gx = 0; gx < argb->w; ++gx) {
            const int alpha = static_cast<int>(row[gx] >> 24);
            const int px = x + gx, py = y + gy;
            if (alpha == 0 || px < 0 || py < 0 || px >= picture_.width || py >= picture_.height) continue;
            std::uint8_t* p = &picture_.rgb[3 * (static_cast<std::size_t>(py) * picture_.width + px)];
            // The 127 rounds to nearest: 42 under ink 230 at alpha 128 gives (42 * 127 + 230 * 128
            // + 127) / 255 = 136.
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint8_t>((p[c] * (255 - alpha) + ink[c] * alpha + 127) / 255);
        }
    }
    const int w = argb->w;
    SDL_FreeSurface(argb);
    return x + w;
}

// Text wider than the rectangle sticks out evenly on both sides; it is not clipped to it.
void Canvas::centredText(Rect r, const std::string& s, std::uint32_t rgb, FontSize size) {
    text(r.x + (r.w - textWidth(s, size)) / 2, r.y + (r.h - lineHeight(size)) / 2, s, rgb, size);
}

int Canvas::textWidth(const std::string& s, FontSize size) {
    int w = 0, h = 0;
    if (TTF_Font* f = font(size); f && !s.empty()) TTF_SizeUTF8(f, s.c_str(), &w, &h);
    return w;
}

int Canvas::lineHeight(FontSize size) {
    TTF_Font* f = font(size);
    return f ? TTF_FontHeight(f) : 0;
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
