// A file a run writes (a log, a trace): opened once by the board process before the first boot and written
// unbuffered by every boot, so that the boots' lines follow one another in order.
#pragma once
#include <cstddef>
#include <string>

namespace vboard {

// Writes all of `data` to the descriptor (retrying short writes); gives up silently on an error.
void writeAll(int fd, const void* data, std::size_t size);

class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates (truncates) `path`; an empty path opens nothing. Returns an error text naming the file, or "".
    std::string open(const std::string& path);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void write(const std::string& text) const;
    void write(const void* data, std::size_t size) const;

  private:
    int fd_ = -1;
};

}  // namespace vboard
