/*
 * Shows how far a transfer has come, as a bar redrawn in place on a terminal or as separate lines
 * elsewhere. The constructor picks the form once, from the stream; update then follows it, and
 * finish ends the bar's line after the last update.
 */
#include "progress.h"

#include <unistd.h>

#include <cmath>

namespace t60svc {

namespace {

constexpr int kBarWidth = 30;

}  // namespace

std::string minutesSeconds(double seconds) {
    // Rounded to whole seconds, negative input to zero: 125.4 gives "2:05".
    const long s = std::lround(std::max(0.0, seconds));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

Progress::Progress(std::string what, std::size_t total, std::FILE* out)
    : what_(std::move(what)), total_(total), out_(out), terminal_(::isatty(::fileno(out)) != 0) {}

void Progress::update(std::size_t done) {
    if (terminal_) {
        drawBar(done);
        return;
    }
    // One line per tenth of the way.
    const int tenth = total_ ? static_cast<int>(done * 10 / total_) : 10;
    // With 1024 bytes in total, 300 and 400 done give tenths 2 and 3, so both print; 310 after 300
    // does not.
    if (tenth == lastTenth_) return;
    lastTenth_ = tenth;
    std::fprintf(out_, "%s: %zu/%zu bytes (%d%%)\n", what_.c_str(), done, total_, tenth * 10);
    std::fflush(out_);
}

void Progress::drawBar(std::size_t done) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // The average since start_, not the current speed; zero avoids a division by zero.
    const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
    const double left = rate > 0 ? static_cast<double>(total_ - done) / rate : 0;
    const int filled = total_ ? static_cast<int>(kBarWidth * done / total_) : kBarWidth;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(kBarWidth, '.');
    std::fprintf(out_, "\r%s [%s] %zu/%zu bytes  %.1f KiB/s  %s left ", what_.c_str(), bar.c_str(), done,
                 total_, rate / 1024, minutesSeconds(left).c_str());
    std::fflush(out_);
    barShown_ = true;
}

void Progress::note(const std::string& text) {
    // Moves off the bar's line, which has no line end of its own.
    if (barShown_) std::fputc('\n', out_);
    std::fprintf(out_, "%s: %s\n", what_.c_str(), text.c_str());
    std::fflush(out_);
}

void Progress::finish() {
    if (barShown_) std::fputc('\n', out_);
    std::fflush(out_);
}

}  // namespace t60svc
