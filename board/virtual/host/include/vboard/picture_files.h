// Pictures a run leaves behind: still pictures as PNG (libpng) and an animation as GIF (giflib) that every
// boot of a run extends, frame by frame, with delays in virtual time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vboard {

// A picture of 8-bit R, G, B triplets, row by row from the top.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// Writes `picture` to `path` as PNG. Returns an error text naming the file, or "".
std::string writePng(const std::string& path, const RgbPicture& picture);
// Reads a PNG as 8-bit RGB (for tests that compare with reference pictures). Returns an error text, or "".
std::string readPng(const std::string& path, RgbPicture& picture);

// An animated GIF of fixed size, looping, with one fixed palette of 252 colours (6 levels of red and blue, 7
// of green). The file is created by the board process; the boots (child processes) add frames. After every
// frame the file is a complete GIF. Frames that change nothing are dropped; a frame stores only the rectangle
// that changed.
class GifAnimation {
  public:
    GifAnimation() = default;
    ~GifAnimation();
    GifAnimation(const GifAnimation&) = delete;
    GifAnimation& operator=(const GifAnimation&) = delete;

    // Creates `path` for pictures of width x height. Returns an error text naming the file, or "".
    std::string open(const std::string& path, int width, int height);
    bool isOpen() const { return fd_ >= 0; }
    // The picture shown from `atMs` (milliseconds of virtual time) on; the frame before it ends there.
    void frame(const RgbPicture& picture, std::int64_t atMs);
    // The last frame is shown until `atMs`.
    void endAt(std::int64_t atMs);

  private:
    struct Shared;  // what the boots of a run share: the last frame and where its delay is written
    int fd_ = -1;
    int width_ = 0, height_ = 0;
    Shared* shared_ = nullptr;
    std::size_t sharedSize_ = 0;
};

}  // namespace vboard
