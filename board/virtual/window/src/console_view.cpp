#include "vboard/console_view.h"

#include <cstdio>

namespace vboard::window {

namespace {

bool printable(std::uint8_t b) {
    return (b >= 0x20 && b < 0x7F) || b == '\t';
}

bool lineEnd(std::uint8_t b) {
    return b == '\n' || b == '\r';
}

// Whether the byte at `i`, after other bytes, is one of them: a printable one in a stretch of fewer than four
// between them (0x75 in a frame beginning 0xAA 0x75), or a line end with more bytes after it.
bool amongBytes(const std::vector<std::uint8_t>& bytes, std::size_t i) {
    std::size_t end = i;
    while (end < bytes.size() && printable(bytes[end]) && end - i < 4) ++end;
    if (end == bytes.size()) return false;
    if (printable(bytes[i])) return end - i < 4 && !lineEnd(bytes[end]);
    return lineEnd(bytes[i]) && i + 1 < bytes.size() && !printable(bytes[i + 1]) && !lineEnd(bytes[i + 1]);
}

// Builds the lines piece by piece, wrapping at the width.
class Lines {
  public:
    explicit Lines(std::size_t columns) : columns_(columns < 8 ? 8 : columns), lines_(1) {}

    void text(char c) { put(std::string(1, c == '\t' ? ' ' : c), false); }
    void byte(std::uint8_t b) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", b);
        put(std::string(inBytes_ ? " " : "<") + hex, true);
        inBytes_ = true;
    }
    void closeBytes() {
        if (!inBytes_) return;
        inBytes_ = false;
        put(">", true);
    }
    bool inBytes() const { return inBytes_; }
    void newLine() {
        lines_.emplace_back();
        width_ = 0;
    }
    std::vector<ConsoleLine> last(std::size_t n) {
        closeBytes();
        if (lines_.size() > 1 && lines_.back().empty()) lines_.pop_back();
        if (lines_.size() > n) lines_.erase(lines_.begin(), lines_.end() - static_cast<std::ptrdiff_t>(n));
        return lines_;
    }

  private:
    void put(std::string piece, bool bytes) {
        if (width_ + piece.size() > columns_ && width_ > 0) {
            newLine();
            if (piece.size() > 1 && piece[0] == ' ') piece.erase(0, 1);  // a wrapped line starts with a byte
        }
        ConsoleLine& line = lines_.back();
        if (line.empty() || line.back().bytes != bytes) line.push_back({"", bytes});
        line.back().text += piece;
        width_ += piece.size();
    }

    std::size_t columns_;
    std::vector<ConsoleLine> lines_;
    std::size_t width_ = 0;
    bool inBytes_ = false;
};

}  // namespace

std::vector<ConsoleLine> consoleLines(const std::vector<std::uint8_t>& bytes, std::size_t columns,
                                      std::size_t maxLines) {
    Lines lines(columns);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t b = bytes[i];
        if (lines.inBytes() && amongBytes(bytes, i)) {
            lines.byte(b);
        } else if (printable(b)) {
            lines.closeBytes();
            lines.text(static_cast<char>(b));
        } else if (lineEnd(b)) {
            lines.closeBytes();
            if (b == '\n') lines.newLine();
        } else {
            lines.byte(b);
        }
    }
    return lines.last(maxLines);
}

}  // namespace vboard::window
