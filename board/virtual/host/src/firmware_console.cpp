/*
 * Gives a stdio stream whose output goes to the firmware's board_write as descriptor 1, or null
 * when the program has no such function.
 */
#include "vboard/firmware_console.h"

#include <sys/types.h>

// Weak, so linking succeeds without a definition.
extern "C" int board_write(int fd, const char* data, int len) __attribute__((weak));

namespace vboard {

std::FILE* openFirmwareConsole() {
    if (!&board_write) return nullptr;
    cookie_io_functions_t io{};
    io.write = [](void*, const char* data, size_t size) -> ssize_t {
        return board_write(1, data, static_cast<int>(size));
    };
    std::FILE* console = fopencookie(nullptr, "w", io);
    if (console) setvbuf(console, nullptr, _IONBF, 0);
    return console;
}

}  // namespace vboard
