// Font generator of the graphics library: renders glyphs of TrueType fonts with FreeType into a C++ source
// holding an lv_font_t (4 bits per pixel).
//
//   gfx_fontgen NAME PIXELS OUTPUT FONT RANGES [FONT RANGES ...]
//
// RANGES is a comma-separated list of code points or ranges, "0x20-0x7E,0xF0E7". The first font sets the line
// metrics; every font is rendered at PIXELS pixels per em. Rendering is pinned so that the same font files
// give the same bytes: no hinting (no byte-code interpreter, no auto-hinter), the plain anti-aliased
// rasteriser with FreeType's default driver properties (FREETYPE_PROPERTIES is ignored), coverage rounded to
// 16 levels, boxes cropped to their non-zero pixels, advances rounded to whole pixels.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Glyph {
    uint32_t letter = 0;
    int adv_w = 0;
    int box_w = 0;
    int box_h = 0;
    int ofs_x = 0;
    int ofs_y = 0;
    std::vector<uint8_t> pixels;  // box_w * box_h values 0..15
};

struct Source {
    std::string path;
    std::vector<uint32_t> letters;
};

std::vector<uint32_t> parse_ranges(const std::string& text) {
    std::vector<uint32_t> letters;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        const auto dash = item.find('-');
        const uint32_t first = std::stoul(item.substr(0, dash), nullptr, 0);
        const uint32_t last =
            dash == std::string::npos ? first : std::stoul(item.substr(dash + 1), nullptr, 0);
        if (last < first || last > 0x10FFFF) throw std::runtime_error("bad range " + item);
        for (uint32_t c = first; c <= last; c++) letters.push_back(c);
    }
    return letters;
}

class Face {
  public:
    Face(FT_Library lib, const std::string& path, int pixels) {
        if (FT_New_Face(lib, path.c_str(), 0, &face_) != 0) throw std::runtime_error("cannot open " + path);
        if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixels)) != 0) {
            throw std::runtime_error("cannot size " + path);
        }
    }
    ~Face() { FT_Done_Face(face_); }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    // Pixels above and below the base line, from the font units (not the rounded size metrics).
    int ascent(int pixels) const {
        return static_cast<int>(std::ceil(double(face_->ascender) * pixels / face_->units_per_EM));
    }
    int descent(int pixels) const {
        return static_cast<int>(std::ceil(double(-face_->descender) * pixels / face_->units_per_EM));
    }
    std::string name() const { return std::string(face_->family_name) + " " + face_->style_name; }

    Glyph render(uint32_t letter) const {
        const FT_UInt index = FT_Get_Char_Index(face_, letter);
        if (index == 0) throw std::runtime_error("no glyph for U+" + hex(letter) + " in " + name());
        if (FT_Load_Glyph(face_, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
            FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0) {
            throw std::runtime_error("cannot render U+" + hex(letter));
        }
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        Glyph g;
        g.letter = letter;
        g.adv_w = static_cast<int>((slot->advance.x + 32) >> 6);
        // Coverage to 16 levels, then the box cropped to the pixels that remain.
        const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
        std::vector<uint8_t> levels(static_cast<size_t>(w * h));
        int x1 = w, y1 = h, x2 = -1, y2 = -1;
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                const uint8_t v = bm.buffer[y * bm.pitch + x];
                const uint8_t level = static_cast<uint8_t>((v * 15 + 127) / 255);
                levels[static_cast<size_t>(y * w + x)] = level;
                if (level != 0) {
                    x1 = std::min(x1, x), x2 = std::max(x2, x);
                    y1 = std::min(y1, y), y2 = std::max(y2, y);
                }
            }
        }
        if (x2 < 0) return g;  // nothing visible (the blank)
        g.box_w = x2 - x1 + 1;
        g.box_h = y2 - y1 + 1;
        g.ofs_x = slot->bitmap_left + x1;
        g.ofs_y = slot->bitmap_top - y1 - g.box_h;  // bottom of the box above the base line
        for (int y = y1; y <= y2; y++) {
            for (int x = x1; x <= x2; x++) g.pixels.push_back(levels[static_cast<size_t>(y * w + x)]);
        }
        return g;
    }

    static std::string hex(uint32_t v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(v));
        return buf;
    }

  private:
    FT_Face face_ = nullptr;
};

std::string base_name(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

void check_range(int v, int lo, int hi, const char* what, uint32_t letter) {
    if (v < lo || v > hi)
        throw std::runtime_error(std::string(what) + " out of range for U+" + Face::hex(letter));
}

void write_font(std::ostream& out, const std::string& name, int pixels, const std::vector<Source>& sources,
                const std::vector<std::string>& face_names, int line_height, int base_line,
                const std::map<uint32_t, Glyph>& glyphs) {
    out << "// " << name << ": " << pixels
        << " px, 4 bits per pixel, made by tools/gfx_fontgen; do not edit.\n";
    out << "// Sources:";
    for (size_t i = 0; i < sources.size(); i++)
        out << (i ? "," : "") << " " << face_names[i] << " (" << base_name(sources[i].path) << ")";
    out << ".\n#include \"lvgl.h\"\n\nnamespace {\n\nconst uint8_t bitmap[] = {\n";
    std::vector<uint32_t> index;
    uint32_t offset = 0;
    for (const auto& [letter, g] : glyphs) {
        index.push_back(offset);
        if (g.pixels.empty()) continue;
        out << "    /* U+" << Face::hex(letter) << " */";
        const size_t bytes = (g.pixels.size() + 1) / 2;
        for (size_t b = 0; b < bytes; b++) {
            const unsigned hi = g.pixels[2 * b];
            const unsigned lo = 2 * b + 1 < g.pixels.size() ? g.pixels[2 * b + 1] : 0;
            char buf[8];
            std::snprintf(buf, sizeof buf, "0x%02X,", hi << 4 | lo);
            out << (b % 16 == 0 ? "\n    " : " ") << buf;
        }
        out << "\n";
        offset += static_cast<uint32_t>(bytes);
    }
    if (offset == 0) out << "    0x00,\n";
    out << "};\n\nconst lv_font_glyph_dsc_t glyphs[] = {\n";
    size_t i = 0;
    for (const auto& [letter, g] : glyphs) {
        out << "    {0x" << Face::hex(letter) << ", " << index[i++] << ", " << g.adv_w << ", " << g.box_w
            << ", " << g.box_h << ", " << g.ofs_x << ", " << g.ofs_y << "},";
        if (letter >= 0x20 && letter < 0x7F)
            out << " /* " << (letter == '\\' ? std::string("backslash") : std::string(1, char(letter)))
                << " */";
        out << "\n";
    }
    out << "};\n\n}  // namespace\n\nconst lv_font_t " << name << " = {" << line_height << ", " << base_line
        << ", 4, " << glyphs.size() << ", glyphs, bitmap};\n";
}

}  // namespace

int main(int argc, char** argv) {
    const char* const usage =
        "usage: gfx_fontgen NAME PIXELS OUTPUT FONT RANGES [FONT RANGES ...]\n"
        "Renders the glyphs of the ranges (e.g. 0x20-0x7E,0xF240) from each font file at PIXELS pixels and\n"
        "writes the graphics library's font NAME as C++ source to OUTPUT.\n";
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << usage;
        return 0;
    }
    if (argc < 6 || (argc - 4) % 2 != 0) {
        std::cerr << usage;
        return 2;
    }
    try {
        const std::string name = argv[1];
        const int pixels = std::stoi(argv[2]);
        const std::string output = argv[3];
        std::vector<Source> sources;
        for (int a = 4; a < argc; a += 2) sources.push_back({argv[a], parse_ranges(argv[a + 1])});

        // Driver properties from the environment could change the rendering; the defaults are part of the
        // pin.
        unsetenv("FREETYPE_PROPERTIES");
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) throw std::runtime_error("cannot start FreeType");
        std::map<uint32_t, Glyph> glyphs;
        std::vector<std::string> face_names;
        int line_height = 0, base_line = 0;
        for (size_t s = 0; s < sources.size(); s++) {
            const Face face(lib, sources[s].path, pixels);
            face_names.push_back(face.name());
            if (s == 0) {
                base_line = face.descent(pixels);
                line_height = face.ascent(pixels) + base_line;
            }
            for (uint32_t letter : sources[s].letters) {
                Glyph g = face.render(letter);
                check_range(g.adv_w, 0, 255, "advance", letter);
                check_range(g.box_w, 0, 255, "width", letter);
                check_range(g.box_h, 0, 255, "height", letter);
                check_range(g.ofs_x, -128, 127, "x offset", letter);
                check_range(g.ofs_y, -128, 127, "y offset", letter);
                glyphs[letter] = std::move(g);
            }
        }
        FT_Done_FreeType(lib);

        std::ofstream out(output, std::ios::binary);
        write_font(out, name, pixels, sources, face_names, line_height, base_line, glyphs);
        if (!out) throw std::runtime_error("cannot write " + output);
    } catch (const std::exception& e) {
        std::cerr << "gfx_fontgen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
