// The console as the window writes it: text as text, the binary protocols' bytes as hexadecimal, wrapped.
#include "vboard/console_view.h"

#include <gtest/gtest.h>

namespace {

using vboard::window::ConsoleLine;
using vboard::window::consoleLines;

// Copies by the string's own length, so zero bytes inside a frame are kept.
std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(ConsoleView, TextAsTextAndOtherBytesAsHex) {
    // Each expected line is a list of pieces, and the flag is true for a piece shown as
    // hexadecimal. Inputs containing zero bytes are given with their length, since a plain literal
    // would end at the first zero. In the frames, 0A does not break the line and 41 42 are not
    // shown as letters.
    const struct {
        const char* what;
        std::string in;
        std::size_t columns;
        std::vector<ConsoleLine> out;
    } table[] = {
        {"lines of text", "SYS start\r\nok\r\n", 40, {{{"SYS start", false}}, {{"ok", false}}}},
        {"a maintenance frame between texts",
         std::string("go\r\n\xAA\x75\x01\x00\x0A\x00", 10) + "done",
         40,
         {{{"go", false}}, {{"<AA 75 01 00 0A 00>", true}, {"done", false}}}},
        {"a frame with a letter among its bytes, then text",
         std::string("\xAA\x75\x01\x00\x41\x42\x05ready\n", 13),
         40,
         {{{"<AA 75 01 00 41 42 05>", true}, {"ready", false}}}},
        {"bytes, then a line end",
         std::string("\x01\x02\r\nnext", 8),
         40,
         {{{"<01 02>", true}}, {{"next", false}}}},
        {"long text wrapped", "abcdefghijkl", 8, {{{"abcdefgh", false}}, {{"ijkl", false}}}},
        {"many bytes wrapped between them",
         std::string(6, '\xFF'),
         10,
         {{{"<FF FF FF", true}}, {{"FF FF FF>", true}}}},
        {"tabs as blanks, text of Chinese code pages as bytes",
         std::string("a\tb \xD6\xD0", 6),
         40,
         {{{"a b ", false}, {"<D6 D0>", true}}}},
    };
    // Ten lines are more than any row produces, so nothing is dropped here and only splitting and
    // wrapping are tested.
    for (const auto& row : table)
        EXPECT_EQ(consoleLines(bytes(row.in), row.columns, 10), row.out) << row.what;
}

TEST(ConsoleView, OnlyTheLastLinesAreKept) {
    // The final line end does not open an empty fifth line, which would otherwise push "3" out of
    // the two kept.
    const auto lines = consoleLines(bytes("1\n2\n3\n4\n"), 40, 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], ConsoleLine({{"3", false}}));
    EXPECT_EQ(lines[1], ConsoleLine({{"4", false}}));
}

}  // namespace
