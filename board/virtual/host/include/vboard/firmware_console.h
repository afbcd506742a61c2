// The C library's output of a firmware running on the virtual board goes where it goes on the chip: to the
// firmware's console hook, board_write (the serial send queue of the remote, the console UART of rfprobe).
#pragma once
#include <cstdio>

namespace vboard {

// An unbuffered stream that hands every write to board_write; null when the firmware has no console hook or
// the stream cannot be made.
std::FILE* openFirmwareConsole();

}  // namespace vboard
