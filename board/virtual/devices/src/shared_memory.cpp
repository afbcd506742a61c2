/*
 * Owns a block of memory mapped as shared, either anonymous or backed by a file, so that a forked
 * child and its parent see each other's writes. The factories return a filled or file-loaded
 * mapping, moves pass it on, and the last owner unmaps it. File errors come back as text instead
 * of ending the program.
 */
#include "vdev/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vdev {

namespace {

std::string describe(const std::string& path, const std::string& what) {
    return "'" + path + "': " + what;
}

std::uint8_t* mapShared(int fd, std::size_t size) {
    // A negative descriptor asks for memory without a file.
    int flags = MAP_SHARED | (fd < 0 ? MAP_ANONYMOUS : 0);
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, fd, 0);
    // mmap reports failure with MAP_FAILED, which is not null.
    return p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
}

// Closes a descriptor when leaving scope.
struct Fd {
    // A negative value means nothing to close. Closing a file does not undo its mapping, so
    // mapFile() can let this go on return.
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

SharedMemory SharedMemory::anonymous(std::size_t size, std::uint8_t fill) {
    std::uint8_t* p = mapShared(-1, size);
    if (!p) std::abort();  // out of address space: nothing sensible to continue with
    std::memset(p, fill, size);
    return SharedMemory(p, size);
}

std::optional<SharedMemory> SharedMemory::mapFile(const std::string& path, std::size_t size,
                                                  std::uint8_t fill, std::string& error) {
    Fd file;
    bool created = false;
    // O_EXCL tells a new file from an existing one in a single step; only a new one may be filled
    // or, on failure, deleted.
    file.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file.fd >= 0) {
        created = true;
        // A new file is empty, and touching mapped pages beyond a file's end raises SIGBUS.
        if (::ftruncate(file.fd, static_cast<off_t>(size)) != 0) {
            error = describe(path, std::string("cannot size the new file: ") + std::strerror(errno));
            ::unlink(path.c_str());
            return std::nullopt;
        }
    } else if (errno == EEXIST) {
        file.fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (file.fd < 0) {
            error =
                describe(path, std::string("cannot open for reading and writing: ") + std::strerror(errno));
            return std::nullopt;
        }
        struct stat st {};
        if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            error = describe(path, "not a regular file");
            return std::nullopt;
        }
        // A file of another size is refused, not resized, so its contents stay untouched.
        if (static_cast<std::size_t>(st.st_size) != size) {
            error = describe(
                path, "size is " + std::to_string(st.st_size) + " bytes, expected " + std::to_string(size));
            return std::nullopt;
        }
    } else {
        error = describe(path, std::string("cannot create: ") + std::strerror(errno));
        return std::nullopt;
    }

    std::uint8_t* p = mapShared(file.fd, size);
    if (!p) {
        error = describe(path, std::string("cannot map: ") + std::strerror(errno));
        // Left behind, the unfilled file would pass the size check next time and be taken for a
        // valid image.
        if (created) ::unlink(path.c_str());
        return std::nullopt;
    }
    // An existing file keeps what it holds.
    if (created) std::memset(p, fill, size);
    return SharedMemory(p, size);
}

// The source is left with a null pointer, so its destructor unmaps nothing.
SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    if (this != &other) {
        // The old mapping has no other owner here and would leak without this.
        if (data_) ::munmap(data_, size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

SharedMemory::~SharedMemory() {
    if (data_) ::munmap(data_, size_);
}

std::optional<SharedMemory> SharedMemory::chipImage(const std::string& path, std::size_t size,
                                                    const std::string& what, std::string& error) {
    // Without a path the contents live only as long as the mapping.
    if (path.empty()) return anonymous(size, 0xFF);
    auto image = mapFile(path, size, 0xFF, error);
    if (!image) error = what + " image " + error;
    return image;
}

}  // namespace vdev
