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
