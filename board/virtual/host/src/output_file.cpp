/*
 * Writes bytes straight to a file descriptor, with no buffer of its own to flush. An OutputFile
 * opened with an empty path stays closed and ignores writes, so callers need not ask whether a
 * file was wanted.
 */
#include "vboard/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vboard {

void writeAll(int fd, const void* data, std::size_t size) {
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // May take only part of the data; the loop sends the rest.
        ssize_t w = ::write(fd, p, size);
        if (w <= 0) return;
        p += w;
        size -= static_cast<std::size_t>(w);
    }
}

OutputFile::~OutputFile() {
    close();
}

std::string OutputFile::open(const std::string& path) {
    close();
    if (path.empty()) return {};
    // Empties an existing file.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd_ < 0 ? path + ": " + std::strerror(errno) : std::string{};
}

void OutputFile::close() {
    if (fd_ >= 0) ::close(fd_);
    // Marks the file closed, so closing again does nothing.
    fd_ = -1;
}

void OutputFile::write(const std::string& text) const {
    write(text.data(), text.size());
}

void OutputFile::write(const void* data, std::size_t size) const {
    if (fd_ >= 0) writeAll(fd_, data, size);
}

}  // namespace vboard
