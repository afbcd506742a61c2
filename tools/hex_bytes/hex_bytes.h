// Bytes written as hex digits, two a byte, either case ("0a1B" is 0x0A 0x1B). Callers strip their own
// separators first.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace hexbytes {

// The bytes the digits spell; nothing for no digits, an odd count or anything that is not a hex digit.
std::optional<std::vector<std::uint8_t>> parse(std::string_view digits);

}  // namespace hexbytes
