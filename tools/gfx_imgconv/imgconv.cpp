// Picture converter of the graphics library: a PNG into a C++ source holding an lv_img_dsc_t and its pixel
// array NAME_map (true colour, RGB 5-6-5 in little-endian byte order, rows from the top, data_size = w x h x
// 2).
//
//   gfx_imgconv NAME INPUT.png OUTPUT
//
// Transparent pixels are laid over black. Each channel keeps its top 5, 6 and 5 bits.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Picture {
    uint32_t w = 0;
    uint32_t h = 0;
    std::vector<uint16_t> pixels;
};

Picture read_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        throw std::runtime_error(path + ": " + image.message);
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) {
        throw std::runtime_error(path + ": " + image.message);
    }
    if (image.width == 0 || image.height == 0 || image.width > 2047 || image.height > 2047) {
        throw std::runtime_error(path + ": a picture is 1 to 2047 pixels wide and high");
    }
    Picture pic{image.width, image.height, {}};
    for (size_t i = 0; i < size_t{pic.w} * pic.h; i++) {
        const uint8_t* p = &rgba[4 * i];
        const auto over_black = [a = p[3]](unsigned c) { return (c * a + 127) / 255; };
        const unsigned r = over_black(p[0]), g = over_black(p[1]), b = over_black(p[2]);
        pic.pixels.push_back(static_cast<uint16_t>((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3));
    }
    return pic;
}

void write_source(std::ostream& out, const std::string& name, const std::string& input, const Picture& pic) {
    const std::string file = input.substr(input.find_last_of('/') + 1);
    const uint32_t size = pic.w * pic.h * 2;
    out << "// " << name << ": " << file << ", " << pic.w << " x " << pic.h
        << " true colour, made by tools/gfx_imgconv; do not edit.\n#include \"lvgl.h\"\n\n";
    out << "extern const uint8_t " << name << "_map[];\nconst uint8_t " << name << "_map[] = {";
    for (size_t i = 0; i < pic.pixels.size(); i++) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%02X,0x%02X,", pic.pixels[i] & 0xFF, pic.pixels[i] >> 8);
        out << (i % 12 == 0 ? "\n    " : " ") << buf;
    }
    out << "\n};\n\nextern const lv_img_dsc_t " << name << ";\nconst lv_img_dsc_t " << name
        << " = {{LV_IMG_CF_TRUE_COLOR, 0, 0, " << pic.w << ", " << pic.h << "}, " << size << ", " << name
        << "_map};\n";
}

}  // namespace

int main(int argc, char** argv) {
    const char* const usage =
        "usage: gfx_imgconv NAME INPUT.png OUTPUT\n"
        "Converts a PNG picture into the graphics library's image descriptor NAME (RGB 5-6-5) as C++ "
        "source.\n";
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << usage;
        return 0;
    }
    if (argc != 4) {
        std::cerr << usage;
        return 2;
    }
    try {
        const Picture pic = read_png(argv[2]);
        std::ofstream out(argv[3], std::ios::binary);
        write_source(out, argv[1], argv[2], pic);
        if (!out) throw std::runtime_error(std::string("cannot write ") + argv[3]);
    } catch (const std::exception& e) {
        std::cerr << "gfx_imgconv: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
