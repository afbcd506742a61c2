#include "serial_link.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vmcu/cpu.h"
#include "vmcu/mcu.h"

namespace vboard {

Pty::~Pty() {
    if (master_ >= 0) ::close(master_);
}

std::string Pty::open(const std::string& link) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        return std::string("pseudo-terminal: ") + std::strerror(errno);
    const std::string path = ptsname(master_);
    // Raw bytes both ways: the maintenance protocol is binary.
    int slave = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (slave >= 0) {
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        ::close(slave);
    }
    int flags = fcntl(master_, F_GETFL);
    fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    if (!link.empty()) {
        // Only a link (one an earlier run left) is replaced, never a file.
        struct stat st {};
        if (::lstat(link.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) return link + ": exists and is not a symbolic link; it is not replaced";
            ::unlink(link.c_str());
        }
        if (::symlink(path.c_str(), link.c_str()) != 0) return link + ": " + std::strerror(errno);
        path_ = path;
    }
    std::printf("serial: %s\n", path.c_str());
    std::fflush(stdout);
    return {};
}

void Pty::close(const std::string& link) {
    if (master_ < 0) return;
    ::close(master_);
    master_ = -1;
    // The link goes, unless something else has taken its place meanwhile.
    if (link.empty() || path_.empty()) return;
    char target[4096];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path_) ::unlink(link.c_str());
}

namespace {

// Characters a line of the firmware's text is made of.
bool readable(std::uint8_t b) {
    return b >= 0x20 && b < 0x7F;
}

// A line needs this many readable characters to count as something the firmware said.
constexpr std::size_t kShortestLine = 6;
// The transmitter has finished a burst when it has been quiet this long.
constexpr vmcu::Ticks kQuietAfterBurst = 5 * vmcu::kTicksPerMs;

}  // namespace

void ConsoleText::byte(std::uint8_t b, vmcu::Ticks when) {
    if (readable(b)) {
        if (current_.size() < 160) current_.push_back(static_cast<char>(b));
        currentAt_ = when;
        return;
    }
    // A line end or a byte of something else (a binary answer, text in another code page) ends the line.
    if (current_.size() >= kShortestLine) {
        last_ = current_;
        lastAt_ = currentAt_;
    }
    current_.clear();
}

std::string ConsoleText::lastLine(vmcu::Ticks now, vmcu::Ticks within) const {
    if (current_.size() >= kShortestLine && currentAt_ + within >= now) return current_;
    if (!last_.empty() && lastAt_ + within >= now) return last_;
    return {};
}

SerialLink::SerialLink(vmcu::SerialLine& usart, const OutputFile& log, const Pty& pty, Tap tap)
    : usart_(usart),
      log_(log),
      pty_(pty.fd()),
      tap_(std::move(tap)),
      poll_([this] { pollPty(); }),
      sentQuiet_([this] {
          if (lastSent_ + kQuietAfterBurst > vmcu::now())
              sentQuiet_.scheduleAt(lastSent_ + kQuietAfterBurst);
          else
              reportSent();
      }) {}

void SerialLink::attach() {
    usart_.onTransmit([this](std::uint8_t b, vmcu::Ticks when) {
        txBuffer_.push_back(static_cast<char>(b));
        if (pty_ >= 0) writeAll(pty_, &b, 1);
        if (tap_) tap_(b);
        text_.byte(b, when);
        ++sent_;
        lastSent_ = when;
        if (!sentQuiet_.pending()) sentQuiet_.scheduleAt(when + kQuietAfterBurst);
        if (txBuffer_.size() >= 4096) flush();
    });
    if (pty_ >= 0) poll_.scheduleIn(vmcu::kTicksPerMs);
}

void SerialLink::send(const std::vector<std::uint8_t>& bytes) {
    usart_.receive(bytes.data(), bytes.size());
}

void SerialLink::flush() {
    if (!txBuffer_.empty()) log_.write(txBuffer_.data(), txBuffer_.size());
    txBuffer_.clear();
    reportSent();
}

void SerialLink::reportSent() {
    sentQuiet_.cancel();
    if (sent_ == 0) return;
    vmcu::boardLog("serial out: " + std::to_string(sent_) + " byte" + (sent_ == 1 ? "" : "s"));
    sent_ = 0;
}

void SerialLink::pollPty() {
    std::uint8_t buf[256];
    ssize_t n = ::read(pty_, buf, sizeof buf);
    if (n > 0) {
        send(std::vector<std::uint8_t>(buf, buf + n));
        fromTerminal_ += static_cast<std::size_t>(n);
    } else if (fromTerminal_ > 0) {
        vmcu::boardLog("serial in: " + std::to_string(fromTerminal_) + " byte" +
                       (fromTerminal_ == 1 ? "" : "s") + " from the terminal");
        fromTerminal_ = 0;
    }
    if (!txBuffer_.empty()) log_.write(txBuffer_.data(), txBuffer_.size());
    txBuffer_.clear();
    poll_.scheduleIn(vmcu::kTicksPerMs);
}

}  // namespace vboard
