// The serial console as the window shows it: the firmware's text as text, line by line, and the bytes of its
// binary protocols (maintenance frames, uploads) as hexadecimal in angle brackets, so that neither drowns the
// other.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vboard::window {

// A piece of a line: text, or bytes written as hexadecimal ("<AA 75 01>").
struct ConsoleRun {
    std::string text;
    bool bytes = false;
    bool operator==(const ConsoleRun& o) const { return text == o.text && bytes == o.bytes; }
};
using ConsoleLine = std::vector<ConsoleRun>;

// `bytes` as lines of at most `columns` characters; the last `maxLines` of them. Printable ASCII and tabs are
// text; a line feed ends a line (a carriage return is dropped) unless it stands among other bytes, where it
// is one of them.
std::vector<ConsoleLine> consoleLines(const std::vector<std::uint8_t>& bytes, std::size_t columns,
                                      std::size_t maxLines);

}  // namespace vboard::window
