// The host's side of the board's serial port: a raw log of what the USART sends, and a pseudo-terminal that a
// terminal program or the service tool opens; bytes from the terminal or the scenario go into the USART's RX
// at the line's own pace.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vboard/output_file.h"
#include "vmcu/event.h"
#include "vmcu/periph/usart.h"

namespace vboard {

// A pseudo-terminal in raw mode, opened by the board process and shared by every boot.
class Pty {
  public:
    Pty() = default;
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Opens the terminal, prints its path, and links `link` to it unless empty (replacing a link there, but
    // nothing else). Returns an error text or "".
    std::string open(const std::string& link);
    // Closes the terminal and removes the link, if it still points to the terminal.
    void close(const std::string& link);
    int fd() const { return master_; }

  private:
    int master_ = -1;
    std::string path_;  // the terminal the link points to
};

class SerialLink {
  public:
    // Also told of every byte the USART sends (the window's console view).
    using Tap = std::function<void(std::uint8_t)>;
    SerialLink(vmcu::SerialLine& usart, const OutputFile& log, const Pty& pty, Tap tap = {});
    // Hears the USART's transmitter and starts listening on the terminal.
    void attach();
    // Bytes into the USART's receiver, back to back.
    void send(const std::vector<std::uint8_t>& bytes);
    void flush();

  private:
    void pollPty();
    vmcu::SerialLine& usart_;
    const OutputFile& log_;
    int pty_;
    Tap tap_;
    std::string txBuffer_;
    vmcu::Event poll_;
};

}  // namespace vboard
