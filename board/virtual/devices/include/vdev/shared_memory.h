// Memory that outlives a boot: every boot of the firmware runs in a child process forked from the board
// process, so the arrays of the non-volatile chips (and the little state a chip keeps while the MCU resets)
// live in MAP_SHARED mappings that the children inherit and write through.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vdev {

class SharedMemory {
  public:
    // An anonymous shared mapping of `size` bytes, filled with `fill`; lives as long as the run.
    static SharedMemory anonymous(std::size_t size, std::uint8_t fill = 0);
    // The file `path` mapped read-write. A missing file is created with `size` bytes of `fill`. A file of
    // another size, a path that is not a regular file, or one that cannot be opened for reading and writing
    // gives no mapping and `error` names the file and the reason; such a file is never modified.
    static std::optional<SharedMemory> mapFile(const std::string& path, std::size_t size, std::uint8_t fill,
                                               std::string& error);
    // A chip's contents: the image file at `path`, or memory alone when `path` is empty. On failure the error
    // names the chip (`what`) and the file.
    static std::optional<SharedMemory> chipImage(const std::string& path, std::size_t size,
                                                 const std::string& what, std::string& error);

    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    ~SharedMemory();

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

    // The object of type T placed at the start of the mapping (T must be trivially copyable).
    template <typename T>
    T& as() const {
        return *reinterpret_cast<T*>(data_);
    }

  private:
    SharedMemory(std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace vdev
