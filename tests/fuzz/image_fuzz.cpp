// The NOR flash and FRAM image files given on the command line, whatever they hold: an image of the chip's
// size opens with exactly its bytes as the array; anything else is refused with a reason and left as it was.
//
// Input: one control byte (bit 0: FRAM instead of NOR; bit 1: stretch the rest to the chip's size, so that
// contents are explored too), then the file's bytes.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vdev/fram.h"
#include "vdev/nor_flash.h"

namespace {

// In the working directory, which the test runner gives each target.
const std::string& imagePath() {
    static const std::string path = "image_fuzz_chip.bin";
    return path;
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename Chip>
void openImage(const std::vector<std::uint8_t>& file) {
    const auto& path = imagePath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    std::string error;
    auto chip = Chip::open(path, error);
    if (chip) {
        if (file.size() != Chip::kSize || !error.empty()) std::abort();
        if (!std::equal(file.begin(), file.end(), chip->data())) std::abort();
    } else {
        if (error.empty() || readFile(path) != file) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool fram = data[0] & 1;
    const bool stretch = data[0] & 2;
    std::vector<std::uint8_t> file(data + 1, data + size);
    if (stretch) file.resize(fram ? vdev::Fram::kSize : vdev::NorFlash::kSize, 0xFF);
    if (fram)
        openImage<vdev::Fram>(file);
    else
        openImage<vdev::NorFlash>(file);
    unlink(imagePath().c_str());
    return 0;
}
