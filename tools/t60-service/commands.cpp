/*
 * Turns the words of a command line into a function that carries the command out over a
 * ServiceLink. parseCommand picks a builder by the first word; the builder checks the words and
 * loads input files at once, so a UsageError for them comes before the unit is spoken to. The
 * returned Command runs later on its own copies of the values. Those that touch the NOR flash at a
 * given place ask the unit for its flash size first. Results go into a Report, which gathers JSON
 * fields and plain lines side by side; failures leave as exceptions instead.
 */
#include "commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include "hex_bytes.h"
#include "progress.h"

namespace t60svc {

namespace {

using Clock = std::chrono::steady_clock;

// Used for handshakes, stored packets and read-back packets; the maintenance requests are sent
// without it.
constexpr int kRetries = 3;
// The unit sets its port up afresh 10 ms after the first handshake's answer has started.
constexpr std::chrono::milliseconds kAfterFirstHandshake{20};
// Bit 0 of the status register, the first byte of the status reply.
constexpr std::uint8_t kNorBusy = 0x01;
constexpr std::uint16_t kMaxNorBlock = 255;    // the block number goes out as one byte
constexpr std::size_t kMaxNorPages = 0x10000;  // the page number goes out as 16 bits
constexpr std::size_t kFramSize = maint::kFramSize;
// Awaited after the last upload packet; the upload counts as successful only once it has come.
constexpr const char* kResetReport = "Reset\r\n";

// Only the low eight bits are printed, so a 16-bit address can be written as two calls: 0x1234
// gives "12" for v >> 8 and "34" for v itself.
std::string hexByte(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
    return buf;
}

// The separator goes between bytes only, so no bytes give an empty string.
std::string hexText(const Bytes& bytes, const char* separator) {
    std::string s;
    for (std::size_t i = 0; i < bytes.size(); i++) s += (i ? separator : "") + hexByte(bytes[i]);
    return s;
}

// Base 0 lets the prefix choose: "0x10" is 16, "10" is 10 and "010" is octal 8. The limit max is
// itself allowed. There is no lower limit here; atLeastOne adds that where zero makes no sense.
unsigned long parseNumber(const std::string& text, const std::string& what, unsigned long max) {
    std::size_t used = 0;
    unsigned long v = 0;
    try {
        v = std::stoul(text, &used, 0);
    } catch (const std::exception&) {
        // A number too large for unsigned long also ends here and is reported as not a number.
        used = 0;
    }
    // stoul stops quietly at the first character it cannot use ("12x" gives 12) and wraps "-1"
    // round to a huge value, so both are refused here.
    if (used != text.size() || text.empty() || text[0] == '-')
        throw UsageError(what + ": '" + text + "' is not a number");
    if (v > max) throw UsageError(what + " " + text + " is above " + std::to_string(max));
    return v;
}

// Separators are dropped wherever they stand, but only one leading 0x is: "0x12 34" gives two
// bytes, while "0x12 0x34" fails because the second x is left among the digits.
Bytes parseHex(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != ':' && c != ',') digits += c;
    if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0) digits = digits.substr(2);
    std::optional<Bytes> bytes = hexbytes::parse(digits);
    if (!bytes) throw UsageError("'" + text + "' is not a sequence of hexadecimal bytes");
    return *bytes;
}

// Reads errno, so it has to be called before anything else can change it.
std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Closes a descriptor when leaving scope.
struct Fd {
    // -1 means there is nothing to close; writeFile puts it back to that once it closes the
    // descriptor itself.
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The whole of an input file, which must be a regular file of at most `most` bytes; `holds` says what holds
// that many ("area 2 holds"). The size is checked before anything is read.
Bytes readFile(const std::string& path, std::size_t most, const std::string& holds) {
    // The type is checked before opening because opening a FIFO for reading would block until
    // somebody writes to it.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw UsageError(systemError("cannot read " + path));
    if (S_ISDIR(st.st_mode)) throw UsageError(path + " is a directory, not a file");
    if (!S_ISREG(st.st_mode)) throw UsageError(path + " is not a regular file");
    // The path may name something else by now, so type and size are taken again from the open
    // descriptor, and those are the ones that count.
    Fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0) throw UsageError(systemError("cannot read " + path));
    if (!S_ISREG(st.st_mode)) throw UsageError(path + " is not a regular file");
    const auto size = static_cast<std::uintmax_t>(st.st_size);
    if (size > most)
        throw UsageError(path + " has " + std::to_string(size) + " bytes; " + holds + " " +
                         std::to_string(most));
    Bytes bytes(static_cast<std::size_t>(size));
    std::size_t done = 0;
    // A read may return less than asked, so it goes on until the size found above is reached.
    // Bytes appended meanwhile are left out; an early end is an error. An empty file gives an
    // empty result, which the callers refuse.
    while (done < bytes.size()) {
        const ssize_t n = ::read(in.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw UsageError(systemError("cannot read " + path));
        if (n == 0) throw UsageError(path + " became shorter while it was read");
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

// Every byte written and the file closed, or a ServiceError saying why not.
void writeFile(const std::string& path, const Bytes& bytes) {
    // Opening empties an existing file. The commands call this only after all data have come from
    // the unit, so a failed transfer leaves an earlier file as it was.
    Fd out{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
    if (out.fd < 0) throw ServiceError(systemError("cannot write " + path));
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(out.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw ServiceError(systemError("cannot write " + path));
        done += static_cast<std::size_t>(n);
    }
    // A file system may only find out at the flush that there is no room (devices cannot be flushed).
    if (::fsync(out.fd) != 0 && errno != EINVAL && errno != EROFS)
        throw ServiceError(systemError("cannot write " + path));
    // The descriptor is taken out of the guard first, so that it is not closed a second time, and
    // closed by hand because close can still report a write error that the destructor would
    // ignore.
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0) throw ServiceError(systemError("cannot write " + path));
}

// An output file named on the command line: a directory cannot be one.
std::string checkedOutput(const std::string& path) {
    // An empty path means no -o was given and passes, as does a path that does not exist yet.
    struct stat st {};
    if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw UsageError(path + " is a directory; -o takes a file");
    return path;
}

// w includes the command word itself, so the limits count it too: "nor read PAGE" is three words.
void needArgs(const std::vector<std::string>& w, std::size_t min, std::size_t max, const std::string& usage) {
    if (w.size() < min || w.size() > max) throw UsageError("usage: t60-service " + usage);
}

std::string needOutput(const Settings& s, const std::string& usage) {
    if (s.output.empty()) throw UsageError("usage: t60-service " + usage + " (-o FILE is missing)");
    return checkedOutput(s.output);
}

// Complements parseNumber, which checks only the upper limit.
std::size_t atLeastOne(std::size_t n, const std::string& what) {
    if (n == 0) throw UsageError(what + " must be 1 or more");
    return n;
}

// Refuses, before anything else is sent, bytes [first, first + count) that the unit's NOR flash does not
// hold: the unit takes its size from the identity its status reply gives.
void needNorRange(ServiceLink& link, std::size_t first, std::size_t count, const std::string& what) {
    // Byte 0 of the reply is the status register and bytes 1 to 3 are the identity; its last byte
    // is the capacity code.
    const std::size_t size = maint::norSizeOf(link.maintenance(maint::norStatus())[3]);
    // A range that ends exactly at the end of the flash is still accepted.
    if (first + count > size)
        throw UsageError(what + " lies beyond the unit's NOR flash of " + std::to_string(size / 1024) +
                         " KiB (" + std::to_string(size / maint::kPageSize) + " pages, " +
                         std::to_string(size / maint::kBlockSize) + " blocks)");
}

// One upload area: the image number that goes into the packet headers, the byte offset of the area
// in the NOR flash and the most bytes an image for it may have.
struct Area {
    std::uint8_t image;
    std::uint32_t offset;
    std::size_t size;
};

// Any number other than 1 selects area 2.
Area areaOf(int area) {
    if (area == 1) return {upload::kArea1, upload::kArea1Offset, upload::kArea1Size};
    return {upload::kArea2, upload::kArea2Offset, upload::kArea2Size};
}

// The status register until the chip is no longer busy (erase and program are not waited for by the unit).
std::uint8_t waitNorReady(ServiceLink& link, double timeoutSeconds) {
    // The whole wait may last ten times the timeout given, so 2 s allows 20 s of erasing or
    // programming.
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds * 10);
    for (;;) {
        const Bytes status = link.maintenance(maint::norStatus());
        if (!(status[0] & kNorBusy)) return status[0];
        // The clock is looked at only after a busy reply, so at least one status request is made
        // and a chip that is ready is accepted even past the deadline.
        if (Clock::now() > deadline) throw ServiceError("the NOR flash stays busy");
    }
}

// Callers run needNorRange first. The page number goes out as 16 bits, so firstPage + count must
// not exceed 0x10000; the cast would wrap round to page 0 beyond that.
Bytes readNorPages(ServiceLink& link, std::uint32_t firstPage, std::size_t count, const std::string& what) {
    Bytes out;
    Progress progress(what, count * maint::kPageSize, stderr);
    for (std::size_t i = 0; i < count; i++) {
        const Bytes page = link.maintenance(maint::norReadPage(static_cast<std::uint16_t>(firstPage + i)));
        out.insert(out.end(), page.begin(), page.end());
        progress.update(out.size());
    }
    progress.finish();
    return out;
}

// The last page named is included: three pages from 4 on give "pages 4 to 6".
std::string pagesText(std::size_t first, std::size_t count) {
    return count == 1 ? "page " + std::to_string(first)
                      : "pages " + std::to_string(first) + " to " + std::to_string(first + count - 1);
}

std::string kib(double bytes) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", bytes / 1024);
    return buf;
}

// Each branch does all its parsing before it returns the lambda, and the lambda captures by value
// because it runs after this call has returned.
Command norCommand(const std::vector<std::string>& w, const Settings& s) {
    // A missing subcommand becomes an empty string, which matches no branch and ends at the usage
    // error below.
    const std::string sub = w.size() > 1 ? w[1] : "";
    if (sub == "status") {
        needArgs(w, 2, 2, "nor status");
        return [](ServiceLink& link) {
            const Bytes d = link.maintenance(maint::norStatus());
            Report r;
            r.addNumber("status", d[0]);
            r.addFlag("busy", d[0] & kNorBusy);
            r.add("jedec_id", hexText(Bytes(d.begin() + 1, d.begin() + 4), " "));
            r.line("status register 0x" + hexByte(d[0]) + ((d[0] & kNorBusy) ? " (busy)" : " (ready)"));
            std::string size;
            // The capacity code is a power of two: 0x14 is 20, and 2^20 bytes are 1024 KiB. Below
            // 10 the size would come out as 0 KiB, and from 32 on the shift could exceed unsigned
            // long, so the size is left out for such codes.
            if (d[3] >= 10 && d[3] < 32) size = ", " + std::to_string((1ul << d[3]) / 1024) + " KiB";
            r.line("identity " + hexText(Bytes(d.begin() + 1, d.begin() + 4), " ") + " (manufacturer 0x" +
                   hexByte(d[1]) + ", memory type 0x" + hexByte(d[2]) + ", capacity 0x" + hexByte(d[3]) +
                   size + ")");
            return r;
        };
    }
    if (sub == "read") {
        const std::string usage = "nor read PAGE [COUNT] -o FILE";
        needArgs(w, 3, 4, usage);
        const auto page = parseNumber(w[2], "PAGE", kMaxNorPages - 1);
        // The limit keeps the last page within 16 bits: from page 65530 at most 6 pages can be
        // asked for. Whether the unit's chip is that large is known only when the command runs.
        const auto count =
            w.size() > 3 ? atLeastOne(parseNumber(w[3], "COUNT", kMaxNorPages - page), "COUNT") : 1;
        const std::string file = needOutput(s, usage);
        return [=](ServiceLink& link) {
            needNorRange(link, page * maint::kPageSize, count * maint::kPageSize, pagesText(page, count));
            const Bytes data = readNorPages(link, static_cast<std::uint32_t>(page), count, "nor read");
            writeFile(file, data);
            Report r;
            r.addNumber("page", static_cast<double>(page));
            r.addNumber("pages", static_cast<double>(count));
            r.add("file", file);
            r.line("read " + std::to_string(count) + " page(s) from page " + std::to_string(page) + " into " +
                   file);
            return r;
        };
    }
    // Nothing is erased here. Programming NOR flash can only turn 1 bits into 0, so the blocks
    // concerned have to be erased beforehand.
    if (sub == "write") {
        needArgs(w, 4, 4, "nor write PAGE FILE");
        const auto page = parseNumber(w[2], "PAGE", kMaxNorPages - 1);
        Bytes data = readFile(w[3], (kMaxNorPages - page) * maint::kPageSize,
                              "the pages from " + std::to_string(page) + " on hold");
        // Rounded up, so a file one byte longer than a page takes two pages; only an empty file
        // gives 0.
        const std::size_t pages = (data.size() + maint::kPageSize - 1) / maint::kPageSize;
        if (pages == 0) throw UsageError(w[3] + " is empty");
        data.resize(pages * maint::kPageSize, 0xFF);  // erased bytes program nothing
        const double timeout = s.timeoutSeconds;
        return [=](ServiceLink& link) {
            needNorRange(link, page * maint::kPageSize, data.size(), pagesText(page, pages));
            Progress progress("nor write", data.size(), stderr);
            for (std::size_t i = 0; i < pages; i++) {
                // The unit does not wait for the chip, so each page is held back until the one
                // before is done. The first wait covers work still going on from earlier.
                waitNorReady(link, timeout);
                const Bytes one(data.begin() + static_cast<std::ptrdiff_t>(i * maint::kPageSize),
                                data.begin() + static_cast<std::ptrdiff_t>((i + 1) * maint::kPageSize));
                link.maintenance(maint::norProgramPage(static_cast<std::uint16_t>(page + i), one));
                progress.update((i + 1) * maint::kPageSize);
            }
            // Without this last wait success would be reported while the final page is still being
            // programmed.
            waitNorReady(link, timeout);
            progress.finish();
            Report r;
            r.addNumber("page", static_cast<double>(page));
            r.addNumber("pages", static_cast<double>(pages));
            r.line("programmed " + std::to_string(pages) + " page(s) from page " + std::to_string(page));
            return r;
        };
    }
    if (sub == "erase") {
        needArgs(w, 3, 3, "nor erase BLOCK");
        // BLOCK is a block number, not an address; needNorRange below gets it turned into bytes.
        const auto block = parseNumber(w[2], "BLOCK", kMaxNorBlock);
        const double timeout = s.timeoutSeconds;
        return [=](ServiceLink& link) {
            needNorRange(link, block * maint::kBlockSize, maint::kBlockSize,
                         "block " + std::to_string(block));
            link.maintenance(maint::norEraseBlock(static_cast<std::uint16_t>(block)));
            // The erase request returns before the chip has finished, so the report waits for the
            // busy bit to clear.
            waitNorReady(link, timeout);
            Report r;
            r.addNumber("block", static_cast<double>(block));
            r.line("erased block " + std::to_string(block));
            return r;
        };
    }
    throw UsageError(
        "usage: t60-service nor (status | read PAGE [COUNT] -o FILE | write PAGE FILE | erase BLOCK)");
}

// The FRAM has a fixed size known here, so addresses and lengths are fully checked while parsing
// and the unit is not asked for its size.
Command framCommand(const std::vector<std::string>& w, const Settings& s) {
    const std::string sub = w.size() > 1 ? w[1] : "";
    if (sub == "read") {
        needArgs(w, 4, 4, "fram read ADDR LEN [-o FILE]");
        const auto addr = parseNumber(w[2], "ADDR", kFramSize - 1);
        // ADDR is at most the last byte, so at least one byte is left and the limit for LEN cannot
        // drop to 0.
        const auto len = atLeastOne(parseNumber(w[3], "LEN", kFramSize - addr), "LEN");
        const std::string file = checkedOutput(s.output);
        return [=](ServiceLink& link) {
            Bytes data;
            while (data.size() < len) {
                // Long reads are split into requests of at most kMaxWriteData bytes. The next
                // address follows from the bytes received so far, so a reply shorter than asked is
                // continued where it ended.
                const auto n = std::min<std::size_t>(maint::kMaxWriteData, len - data.size());
                const Bytes part = link.maintenance(maint::framRead(
                    static_cast<std::uint16_t>(addr + data.size()), static_cast<std::uint16_t>(n)));
                data.insert(data.end(), part.begin(), part.end());
            }
            Report r;
            r.addNumber("addr", static_cast<double>(addr));
            r.addNumber("length", static_cast<double>(len));
            if (!file.empty()) {
                writeFile(file, data);
                r.add("file", file);
                r.line("read " + std::to_string(len) + " byte(s) into " + file);
            } else {
                // Without a file the bytes go into the report itself: one unbroken hex string for
                // JSON, and for the text rows of 16 bytes led by their address. A read from 0x0100
                // has rows 0100, 0110 and so on, the last one possibly shorter.
                r.add("data", hexText(data, ""));
                for (std::size_t i = 0; i < data.size(); i += 16) {
                    char at[16];
                    std::snprintf(at, sizeof at, "%04lX: ", static_cast<unsigned long>(addr + i));
                    r.line(at + hexText(Bytes(data.begin() + static_cast<std::ptrdiff_t>(i),
                                              data.begin() +
                                                  static_cast<std::ptrdiff_t>(std::min(i + 16, data.size()))),
                                        " "));
                }
            }
            return r;
        };
    }
    if (sub == "write") {
        needArgs(w, 4, 4, "fram write ADDR (HEX | @FILE)");
        const auto addr = parseNumber(w[2], "ADDR", kFramSize - 1);
        const std::string room = "the FRAM from " + std::to_string(addr) + " on holds";
        const Bytes data =
            w[3].rfind("@", 0) == 0 ? readFile(w[3].substr(1), kFramSize - addr, room) : parseHex(w[3]);
        // Only an empty @FILE can get this far without data, since parseHex refuses an empty
        // sequence.
        if (data.empty()) throw UsageError("nothing to write");
        // readFile has already limited a file to the room left; this check is for bytes given on
        // the command line.
        if (addr + data.size() > kFramSize) throw UsageError("the data reach beyond the FRAM's last byte");
        return [=](ServiceLink& link) {
            // Sent in ascending pieces of at most kMaxWriteData bytes, the last one holding the
            // rest.
            for (std::size_t done = 0; done < data.size();) {
                const auto n = std::min<std::size_t>(maint::kMaxWriteData, data.size() - done);
                link.maintenance(
                    maint::framWrite(static_cast<std::uint16_t>(addr + done),
                                     Bytes(data.begin() + static_cast<std::ptrdiff_t>(done),
                                           data.begin() + static_cast<std::ptrdiff_t>(done + n))));
                done += n;
            }
            Report r;
            r.addNumber("addr", static_cast<double>(addr));
            r.addNumber("length", static_cast<double>(data.size()));
            r.line("wrote " + std::to_string(data.size()) + " byte(s) at 0x" + hexByte(addr >> 8) +
                   hexByte(addr));
            return r;
        };
    }
    throw UsageError("usage: t60-service fram (read ADDR LEN [-o FILE] | write ADDR (HEX | @FILE))");
}

// Sends one handshake, a header with all counts 0 and no data, and returns its answer. Anything
// but a proper reply after the retries becomes a ServiceError, so callers can use the data
// directly.
upload::Decoded handshake(ServiceLink& link, std::uint8_t cmd, std::uint8_t image, Progress& progress) {
    const upload::Header h{cmd, image, 0, 0, 0};
    auto d = link.exchangeWithRetry(h, {}, upload::Expect::Handshake, kRetries, [&](const std::string& why) {
        progress.note(std::string("handshake ") + static_cast<char>(cmd) + " got " + why + ", again");
    });
    if (d.outcome != Outcome::Reply)
        throw ServiceError(std::string("handshake ") + static_cast<char>(cmd) + " failed: " + describe(d));
    return d;
}

// Builds the upload: two handshakes, the numbered packets, then the wait for the unit's restart
// text.
Command uploadCommand(const std::vector<std::string>& w, const Settings& s) {
    needArgs(w, 2, 2, "upload IMAGE [--area 1|2]");
    const Area area = areaOf(s.area);
    Bytes image = readFile(w[1], area.size, "area " + std::to_string(s.area) + " holds");
    if (image.empty()) throw UsageError(w[1] + " is empty");
    // Keeps the true length for progress and report, as image is padded below. An image of 1025
    // bytes makes 2 packets and is filled up to 2048 bytes.
    const std::size_t size = image.size();
    const std::size_t packets = (size + upload::kPacketSize - 1) / upload::kPacketSize;
    image.resize(packets * upload::kPacketSize, 0xFF);  // every packet carries 1024 bytes
    // s is copied as a whole into the lambda, since area and timeout are needed when it runs.
    return [=](ServiceLink& link) {
        // Checked with the padded length, as that is what the unit stores, and before the first
        // handshake, so a range that does not fit stops the command before the upload begins.
        needNorRange(link, area.offset, image.size(),
                     "area " + std::to_string(s.area) + " up to its packet " + std::to_string(packets));
        const auto start = Clock::now();
        Progress progress("upload", size, stderr);
        const auto first = handshake(link, upload::kHandshake1, area.image, progress);
        // The pause outlasts the unit's port setup; the second handshake would otherwise go out
        // while the port is being set up.
        link.pause(kAfterFirstHandshake);
        handshake(link, upload::kHandshake2, area.image, progress);

        // Packet numbers start at 1, so packet n carries the bytes from (n - 1) * 1024 on: packet
        // 2 has bytes 1024 to 2047.
        for (std::size_t n = 1; n <= packets; n++) {
            const upload::Header h{upload::kStore, area.image, static_cast<std::uint16_t>(n),
                                   static_cast<std::uint16_t>(packets), upload::kPacketSize};
            const Bytes data(image.begin() + static_cast<std::ptrdiff_t>((n - 1) * upload::kPacketSize),
                             image.begin() + static_cast<std::ptrdiff_t>(n * upload::kPacketSize));
            const auto d = link.exchangeWithRetry(
                h, data, upload::Expect::Status, kRetries, [&](const std::string& why) {
                    progress.note("packet " + std::to_string(n) + " got " + why + ", again");
                });
            if (d.outcome != Outcome::Reply) {
                std::string message = "packet " + std::to_string(n) + " of " + std::to_string(packets) +
                                      " failed: " + describe(d);
                // After the last packet a missing answer is ambiguous, so the message points to
                // verify instead of claiming that the packet was not stored.
                if (n == packets)
                    message += " (the unit may have stored it and restarted: check with verify)";
                throw ServiceError(message);
            }
            // The padding is not counted: an image of 1500 bytes shows 1024 after the first packet
            // and 1500 after the second, not 2048.
            progress.update(std::min(size, n * upload::kPacketSize));
        }
        progress.finish();
        // From the first handshake to the last packet's "OK"; the restart comes after.
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // A unit whose supply nobody holds switches off again at once after its restart, before it reports:
        // the line stays silent, or the board behind the port ends.
        bool restarted = false;
        char within[48];
        std::snprintf(within, sizeof within, "no start-up report within %g s", s.timeoutSeconds);
        std::string silence = within;
        // A ServiceError here must not end the command with its bare text: all packets are already
        // acknowledged, so it is kept as the reason for the silence and explained below. The
        // timeout wording stands if the wait merely returns false.
        try {
            restarted = link.waitForText(kResetReport);
        } catch (const ServiceError& e) {
            silence = e.what();
        }

        // The answer to the first handshake carries the version as text, cut at the first zero
        // byte; without one the whole answer is used.
        std::string version(first.data.begin(), first.data.end());
        version = version.substr(0, version.find('\0'));
        Report r;
        r.add("version", version);
        r.addNumber("area", s.area);
        r.addNumber("bytes", static_cast<double>(size));
        r.addNumber("packets", static_cast<double>(packets));
        r.addNumber("seconds", seconds);
        r.addFlag("restarted", restarted);
        r.line("unit " + version);
        // The rate uses the unpadded size, and the time counts as at least 1 ms so that the
        // division cannot be by zero.
        r.line("uploaded " + std::to_string(size) + " bytes in " + std::to_string(packets) +
               " packets to area " + std::to_string(s.area) + " in " + minutesSeconds(seconds) + " (" +
               kib(size / std::max(seconds, 1e-3)) + " KiB/s)");
        r.line(restarted ? "the unit restarted" : "no restart report from the unit");
        // Acknowledged packets alone are not success: without the restart text the command ends in
        // an error that carries the reason found above.
        if (!restarted)
            throw ServiceError(
                "the unit stored every packet of the image, then restarted and fell silent (" + silence +
                "): it has most likely switched itself off after the restart, with nothing "
                "holding its supply. Keep the charger connected during a service session, switch "
                "the unit on again and check the image with verify");
        return r;
    };
}

// Reads area 1 through the upload protocol, in whole packets, so the file can hold fill bytes
// behind the end of the image that was uploaded.
Command readbackCommand(const std::vector<std::string>& w, const Settings& s) {
    const std::string usage = "readback COUNT -o FILE";
    needArgs(w, 2, 2, usage);
    // COUNT is in packets and limited to as many as area 1 can hold.
    const auto count =
        atLeastOne(parseNumber(w[1], "COUNT", upload::kArea1Size / upload::kPacketSize), "COUNT");
    const std::string file = needOutput(s, usage);
    return [=](ServiceLink& link) {
        needNorRange(link, upload::kArea1Offset, count * upload::kPacketSize,
                     "area 1 up to its packet " + std::to_string(count));
        Bytes out;
        Progress progress("readback", count * upload::kPacketSize, stderr);
        for (std::size_t n = 1; n <= count; n++) {
            // The request carries no data, hence the length 0; n and count take the same places as
            // in an upload.
            const upload::Header h{upload::kReadBack, upload::kArea1, static_cast<std::uint16_t>(n),
                                   static_cast<std::uint16_t>(count), 0};
            const auto d = link.exchangeWithRetry(
                h, {}, upload::Expect::ReadBack, kRetries, [&](const std::string& why) {
                    progress.note("packet " + std::to_string(n) + " got " + why + ", again");
                });
            if (d.outcome != Outcome::Reply)
                throw ServiceError("read-back of packet " + std::to_string(n) + " failed: " + describe(d));
            out.insert(out.end(), d.data.begin(), d.data.end());
            progress.update(out.size());
        }
        progress.finish();
        writeFile(file, out);
        Report r;
        r.addNumber("packets", static_cast<double>(count));
        r.add("file", file);
        r.line("read " + std::to_string(count) + " packet(s) of area 1 into " + file);
        return r;
    };
}

// Compares through the maintenance page reads rather than the read-back packets, which is why it
// works for both areas.
Command verifyCommand(const std::vector<std::string>& w, const Settings& s) {
    needArgs(w, 2, 2, "verify IMAGE [--area 1|2]");
    const Area area = areaOf(s.area);
    const Bytes image = readFile(w[1], area.size, "area " + std::to_string(s.area) + " holds");
    if (image.empty()) throw UsageError(w[1] + " is empty");
    return [=](ServiceLink& link) {
        // Whole pages are read, so the length is rounded up; the surplus is cut off again below.
        const std::size_t pages = (image.size() + maint::kPageSize - 1) / maint::kPageSize;
        needNorRange(link, area.offset, pages * maint::kPageSize,
                     "area " + std::to_string(s.area) + " up to " + std::to_string(image.size()) + " bytes");
        // Turning the offset into a page number relies on the area starting on a page boundary.
        Bytes stored = readNorPages(link, area.offset / maint::kPageSize, pages, "verify");
        // Drops what follows the image in its last page, which is not part of the comparison. It
        // also gives both sides the same length, which this form of std::mismatch needs to stay
        // inside stored.
        stored.resize(image.size());
        const auto diff = std::mismatch(image.begin(), image.end(), stored.begin());
        Report r;
        r.addNumber("area", s.area);
        r.addNumber("bytes", static_cast<double>(image.size()));
        const bool same = diff.first == image.end();
        r.addFlag("identical", same);
        if (same) {
            r.line("area " + std::to_string(s.area) + " holds the " + std::to_string(image.size()) +
                   " bytes of " + w[1]);
            return r;
        }
        // Only the first difference is named, and its position counts from the start of the file,
        // not of the flash. A difference is an error, so the report is not returned.
        const auto at = static_cast<std::size_t>(diff.first - image.begin());
        throw ServiceError("area " + std::to_string(s.area) + " differs from " + w[1] + " at byte " +
                           std::to_string(at) + " (file 0x" + hexByte(*diff.first) + ", flash 0x" +
                           hexByte(*diff.second) + ")");
    };
}

}  // namespace

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Fields are joined as finished JSON text in the order they are added; a comma goes before each
// but the first. Keys are not compared, so a repeated key would appear twice.
void Report::add(const std::string& key, const std::string& value) {
    fields_ += (fields_.empty() ? "" : ", ") + jsonString(key) + ": " + jsonString(value);
}

// Ten significant digits print whole numbers up to 9999999999 exactly, without point or exponent.
// The value must be finite, as JSON has no way to write infinity or NaN.
void Report::addNumber(const std::string& key, double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", value);
    fields_ += (fields_.empty() ? "" : ", ") + jsonString(key) + ": " + buf;
}

void Report::addFlag(const std::string& key, bool value) {
    fields_ += (fields_.empty() ? "" : ", ") + jsonString(key) + ": " + (value ? "true" : "false");
}

// JSON output uses only the fields and text output only the lines, so a command has to fill both.
// "ok" is fixed to true because a failed command throws instead of returning a report.
std::string Report::text(bool json) const {
    if (json) return "{\"ok\": true" + (fields_.empty() ? "" : ", " + fields_) + "}\n";
    return lines_;
}

// Needs no connection: the returned Command gets its link when it is run. No words at all and an
// unknown first word are both usage errors, with different messages.
Command parseCommand(const std::vector<std::string>& w, const Settings& s) {
    const std::string name = w.empty() ? "" : w[0];
    if (name == "nor") return norCommand(w, s);
    if (name == "fram") return framCommand(w, s);
    if (name == "upload") return uploadCommand(w, s);
    if (name == "readback") return readbackCommand(w, s);
    if (name == "verify") return verifyCommand(w, s);
    throw UsageError(name.empty() ? "no command given" : "unknown command '" + name + "'");
}

}  // namespace t60svc
