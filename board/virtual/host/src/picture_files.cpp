#include "vboard/picture_files.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <png.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vboard {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void writeAllAt(int fd, const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w <= 0) return;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
}

// ---- The GIF palette: a 6 x 6 x 6 colour cube, then a ramp of 40 greys; each pixel takes the nearer of its
// cube colour and its grey, so that the screen's dark greys and its fades of grey and white pictures over
// black keep most of their steps and no tint. ----
constexpr int kCubeLevels = 6, kCubeSize = kCubeLevels * kCubeLevels * kCubeLevels;
constexpr int kGreys = 256 - kCubeSize;

int cubeLevel(int c) {
    return (c * (kCubeLevels - 1) + 127) / 255;
}
int cubeValue(int level) {
    return level * 255 / (kCubeLevels - 1);
}
int greyValue(int step) {
    return step * 255 / (kGreys - 1);
}

std::uint8_t paletteIndex(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const int ri = cubeLevel(r), gi = cubeLevel(g), bi = cubeLevel(b);
    const int step = ((r + g + b) / 3 * (kGreys - 1) + 127) / 255;
    auto sq = [](int d) { return d * d; };
    const int cubeError = sq(r - cubeValue(ri)) + sq(g - cubeValue(gi)) + sq(b - cubeValue(bi));
    const int grey = greyValue(step);
    const int greyError = sq(r - grey) + sq(g - grey) + sq(b - grey);
    if (greyError < cubeError) return static_cast<std::uint8_t>(kCubeSize + step);
    return static_cast<std::uint8_t>((ri * kCubeLevels + gi) * kCubeLevels + bi);
}

ColorMapObject* makePalette() {
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    if (!map) return nullptr;
    for (int i = 0; i < 256; ++i) {
        GifColorType& c = map->Colors[i];
        if (i < kCubeSize) {
            c.Red = static_cast<GifByteType>(cubeValue(i / (kCubeLevels * kCubeLevels)));
            c.Green = static_cast<GifByteType>(cubeValue(i / kCubeLevels % kCubeLevels));
            c.Blue = static_cast<GifByteType>(cubeValue(i % kCubeLevels));
        } else {
            c.Red = c.Green = c.Blue = static_cast<GifByteType>(greyValue(i - kCubeSize));
        }
    }
    return map;
}

// giflib writes through a callback; this collects the bytes.
int collect(GifFileType* gif, const GifByteType* data, int n) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

// A GIF of the logical screen width x height; `body` adds blocks after the screen descriptor. Returns the
// bytes and where the body's bytes begin.
template <typename Body>
std::vector<std::uint8_t> encode(int width, int height, std::size_t& bodyStart, Body body) {
    std::vector<std::uint8_t> bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, collect, &error);
    if (!gif) return {};
    EGifSetGifVersion(gif, true);
    ColorMapObject* palette = makePalette();
    bool ok = palette && EGifPutScreenDesc(gif, width, height, 8, 0, palette) == GIF_OK;
    GifFreeMapObject(palette);
    bodyStart = bytes.size();
    if (ok) ok = body(gif);
    EGifCloseFile(gif, &error);
    return ok ? bytes : std::vector<std::uint8_t>{};
}

std::int64_t centiseconds(std::int64_t ms) {
    return (ms + 5) / 10;
}

}  // namespace

// ---- PNG ----

std::string writePng(const std::string& path, const RgbPicture& picture) {
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) return path + ": " + std::strerror(errno);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return path + ": cannot write the PNG";
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, picture.rgb.data() + static_cast<std::size_t>(y) * picture.width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return {};
}

std::string readPng(const std::string& path, RgbPicture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return path + ": " + image.message;
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        std::string error = path + ": " + image.message;
        png_image_free(&image);
        return error;
    }
    return {};
}

// ---- GIF ----

struct GifAnimation::Shared {
    bool hasFrame = false;
    std::int64_t lastAtMs = 0;
    off_t delayAt = 0;  // file offset of the last frame's delay field
    // Followed in the same mapping by the width x height palette indices of the last frame.
    std::uint8_t* previous() { return reinterpret_cast<std::uint8_t*>(this + 1); }
};

GifAnimation::~GifAnimation() {
    if (shared_) munmap(shared_, sharedSize_);
    if (fd_ >= 0) ::close(fd_);
}

std::string GifAnimation::open(const std::string& path, int width, int height) {
    width_ = width;
    height_ = height;
    sharedSize_ = sizeof(Shared) + static_cast<std::size_t>(width) * height;
    void* mem = mmap(nullptr, sharedSize_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return path + ": no memory for the animation";
    shared_ = new (mem) Shared{};
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) return path + ": " + std::strerror(errno);
    // Header, logical screen with the palette, and the loop-forever extension; then the trailer.
    std::size_t bodyStart = 0;
    std::vector<std::uint8_t> bytes = encode(width, height, bodyStart, [](GifFileType* gif) {
        static const GifByteType kApp[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        static const GifByteType kLoop[] = {1, 0, 0};
        return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
               EGifPutExtensionBlock(gif, sizeof kApp, kApp) == GIF_OK &&
               EGifPutExtensionBlock(gif, sizeof kLoop, kLoop) == GIF_OK &&
               EGifPutExtensionTrailer(gif) == GIF_OK;
    });
    if (bytes.empty()) return path + ": cannot encode the GIF";
    writeAllAt(fd_, bytes.data(), bytes.size());
    return {};
}

void GifAnimation::frame(const RgbPicture& picture, std::int64_t atMs) {
    if (fd_ < 0 || picture.width != width_ || picture.height != height_) return;
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(width_) * height_);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = paletteIndex(picture.rgb[3 * i], picture.rgb[3 * i + 1], picture.rgb[3 * i + 2]);

    // The rectangle that changed since the last frame (all of it for the first).
    int x0 = 0, y0 = 0, x1 = width_ - 1, y1 = height_ - 1;
    if (shared_->hasFrame) {
        x0 = width_, y0 = height_, x1 = -1, y1 = -1;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
                if (indices[i] == shared_->previous()[i]) continue;
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        if (x1 < 0) return;
        endAt(atMs);
    }
    std::size_t bodyStart = 0;
    std::vector<std::uint8_t> bytes = encode(width_, height_, bodyStart, [&](GifFileType* gif) {
        // Graphic control: keep the picture below (the frame covers only what changed), delay set later.
        const GifByteType control[4] = {1 << 2, 0, 0, 0};
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof control, control) != GIF_OK) return false;
        if (EGifPutImageDesc(gif, x0, y0, x1 - x0 + 1, y1 - y0 + 1, false, nullptr) != GIF_OK) return false;
        for (int y = y0; y <= y1; ++y)
            if (EGifPutLine(gif, indices.data() + static_cast<std::size_t>(y) * width_ + x0, x1 - x0 + 1) !=
                GIF_OK)
                return false;
        return true;
    });
    if (bytes.size() <= bodyStart + 1) return;
    // Over the trailer: the frame, then the trailer again.
    const off_t at = lseek(fd_, -1, SEEK_END);
    if (at < 0) return;
    writeAllAt(fd_, bytes.data() + bodyStart, bytes.size() - bodyStart);
    shared_->hasFrame = true;
    shared_->lastAtMs = atMs;
    shared_->delayAt = at + 4;  // extension introducer, label, block size, packed fields, then the delay
    std::copy(indices.begin(), indices.end(), shared_->previous());
}

void GifAnimation::endAt(std::int64_t atMs) {
    if (fd_ < 0 || !shared_->hasFrame) return;
    const std::int64_t delay =
        std::clamp<std::int64_t>(centiseconds(atMs) - centiseconds(shared_->lastAtMs), 0, 0xFFFF);
    const std::uint8_t field[2] = {static_cast<std::uint8_t>(delay & 0xFF),
                                   static_cast<std::uint8_t>(delay >> 8)};
    if (pwrite(fd_, field, 2, shared_->delayAt) != 2) return;
}

}  // namespace vboard
