// Progress of a long transfer: a bar with bytes, rate and time left on a terminal, plain lines otherwise.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace t60svc {

class Progress {
  public:
    // `out` is the stream the progress goes to; a terminal gets the redrawn bar.
    Progress(std::string what, std::size_t total, std::FILE* out);
    void update(std::size_t done);
    // A remark on its own line (a retry), without losing the bar.
    void note(const std::string& text);
    void finish();

  private:
    void drawBar(std::size_t done);
    std::string what_;
    std::size_t total_;
    std::FILE* out_;
    bool terminal_;
    int lastTenth_ = -1;
    bool barShown_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// "1:05" for 65 seconds.
std::string minutesSeconds(double seconds);

}  // namespace t60svc
