/*
 * Opens a terminal device for exclusive raw use and moves bytes through it, with poll doing the
 * waiting because the descriptor is non-blocking. The constructor either leaves a locked,
 * configured port or closes what it opened and throws. After that, write pushes out a whole buffer
 * and readSome gathers input up to a deadline.
 */
#include "serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace t60svc {

namespace {

// 0 for a rate the port cannot take.
speed_t speedOf(unsigned baud) {
    switch (baud) {
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 921600:
            return B921600;
        default:
            return 0;
    }
}

// Reads errno, so call it before another system call can overwrite it.
std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

std::string busy(const std::string& path) {
    return "the port " + path + " is busy: another program has it open";
}

}  // namespace

bool baudSupported(unsigned baud) {
    return speedOf(baud) != 0;
}

SerialPort::SerialPort(const std::string& path, unsigned baud) : path_(path) {
    const speed_t speed = speedOf(baud);
    if (speed == 0) throw ServiceError("unsupported baud rate " + std::to_string(baud));
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // Another holder's exclusive mode shows up here; a holder with only the lock is found by flock
    // below.
    if (fd_ < 0 && errno == EBUSY) throw ServiceError(busy(path));
    if (fd_ < 0) throw ServiceError(systemError("cannot open port " + path));
    // The destructor does not run when a constructor throws, so the descriptor is closed here.
    // Callers build the message first, while errno still belongs to the failed step.
    auto fail = [&](const std::string& message) {
        ::close(fd_);
        fd_ = -1;
        throw ServiceError(message);
    };
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) fail(systemError(path + " is not a serial port"));
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0)
        fail(errno == EWOULDBLOCK ? busy(path) : systemError("cannot lock port " + path));
    if (::ioctl(fd_, TIOCEXCL) != 0) fail(systemError("cannot take port " + path + " exclusively"));
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
    // Bytes 0x11 and 0x13 are XON and XOFF: with software flow control on, binary data holding
    // them would be swallowed or stall the line.
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With both at 0, read returns at once even when nothing is there.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) {
        const std::string message = systemError("cannot set up " + path);
        ::ioctl(fd_, TIOCNXCL);
        fail(message);
    }
    ::tcflush(fd_, TCIOFLUSH);
}

SerialPort::~SerialPort() {
    if (fd_ < 0) return;
    ::ioctl(fd_, TIOCNXCL);  // the next program may open it again
    ::close(fd_);            // and the lock goes with the descriptor
}

void SerialPort::write(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // The output buffer is full: wait up to 100 ms for room, then go on from the first
            // unsent byte.
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else if (n < 0 && errno != EINTR) {
            throw ServiceError(systemError("cannot write to " + path_));
        }
    }
}

bool SerialPort::readSome(Bytes& into, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        // A negative timeout would make poll wait forever, so a passed deadline counts as 0 and
        // input already waiting is still picked up.
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) throw ServiceError(systemError("cannot read from " + path_));
        if (ready == 0) return false;
        // Bytes that came before a hang-up are still read first.
        if (p.revents & (POLLHUP | POLLERR) && !(p.revents & POLLIN))
            throw ServiceError("the port " + path_ + " has gone");
        std::uint8_t buf[4096];
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
            into.insert(into.end(), buf, buf + n);
            return true;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            throw ServiceError(systemError("cannot read from " + path_));
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
}

}  // namespace t60svc
