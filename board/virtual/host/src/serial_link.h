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

// The firmware's recent text on the console: its last line of readable text and when it came, so that the
// board log can quote what the firmware said before it did something (switched itself off).
class ConsoleText {
  public:
    void byte(std::uint8_t b, vmcu::Ticks when);
    // The last line of at least a few readable characters that ended or grew within `within` before `now`
    // ("" when none).
    std::string lastLine(vmcu::Ticks now, vmcu::Ticks within) const;

  private:
    std::string current_, last_;
    vmcu::Ticks currentAt_ = 0, lastAt_ = 0;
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
    const ConsoleText& text() const { return text_; }

  private:
    void pollPty();
    void reportSent();
    vmcu::SerialLine& usart_;
    const OutputFile& log_;
    int pty_;
    Tap tap_;
    std::string txBuffer_;
    vmcu::Event poll_;
    ConsoleText text_;
    // Bursts for the board log: bytes from the terminal until it has nothing more, bytes sent until the
    // line has been quiet a while.
    std::size_t fromTerminal_ = 0, sent_ = 0;
    vmcu::Ticks lastSent_ = 0;
    vmcu::Event sentQuiet_;
};

}  // namespace vboard
