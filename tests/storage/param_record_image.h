// Parameter records as they stand in the NOR flash, made by hand for tests: the values, the running time
// written twice, and the two validity marks.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

namespace record_image {

using Bytes = std::vector<std::uint8_t>;

// The values a record gives the firmware, as it took them (its settings after a load); -1: none seen.
struct Settings {
    int saveScreen = -1, preScreen = -1, powerOffMode = -1, diy1 = -1, diy2 = -1, byDay = -1;
    std::int64_t seconds = -1;
    bool operator==(const Settings& o) const {
        return saveScreen == o.saveScreen && preScreen == o.preScreen && powerOffMode == o.powerOffMode &&
               diy1 == o.diy1 && diy2 == o.diy2 && byDay == o.byDay && seconds == o.seconds;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Settings& s) {
    return os << "{screen " << s.saveScreen << ", previous " << s.preScreen << ", off " << s.powerOffMode
              << ", DIY " << s.diy1 << "/" << s.diy2 << ", day " << s.byDay << ", " << s.seconds << " s}";
}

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
