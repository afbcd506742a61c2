// A serial port (a real one or the virtual board's pseudo-terminal) in raw mode, 8N1, no flow control.
#pragma once
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "frames.h"

namespace t60svc {

// Anything that ends a command: the port, the unit's answer or the user's input. The message says what.
struct ServiceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Whether the port can be set to `baud` bits per second.
bool baudSupported(unsigned baud);

// The port is taken exclusively, as serial programs on Linux take it: an advisory lock on it (flock), which
// the others honour, and the terminal's exclusive mode, in which the system refuses further opens (except to
// the superuser). A port that another program holds is a ServiceError saying it is busy.
class SerialPort {
  public:
    SerialPort(const std::string& path, unsigned baud);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    void write(const Bytes& bytes);
    // Appends what arrives until `deadline` or until at least one byte came; false when nothing came.
    bool readSome(Bytes& into, std::chrono::steady_clock::time_point deadline);

  private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace t60svc
