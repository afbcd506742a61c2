// The glyphs of characters 32 to 126 (index 0 to 94): column by column from the left, each column in
// ceil(height / 8) bytes holding its pixels from the top, most significant bit first.
#pragma once
#include <cstdint>

namespace vboard::windowfont {

const std::uint8_t* glyph16x8(int index);
const std::uint8_t* glyph12x6(int index);
const std::uint8_t* glyph24x12(int index);

}  // namespace vboard::windowfont
