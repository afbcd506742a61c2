// Parameter records as they stand in the NOR flash, made by hand for tests: the values, the running time
// written twice, and the two validity marks.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace record_image {

using Bytes = std::vector<std::uint8_t>;

inline void putWord(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void putMarks(Bytes& page) {
    putWord(page, 40, 0xAAAA5555);
    putWord(page, 44, 0x5A5A7FFE);
}

// A marked 256-byte page: `head` from byte 0, the running time in words 32 and 36, the rest `fill`.
inline Bytes markedRecord(const Bytes& head, std::uint32_t seconds, std::uint8_t fill) {
    Bytes r(256, fill);
    std::copy(head.begin(), head.end(), r.begin());
    putWord(r, 32, seconds);
    putWord(r, 36, seconds);
    putMarks(r);
    return r;
}

}  // namespace record_image
