#include "commands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

#include "hex_bytes.h"
#include "progress.h"

namespace t60svc {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRetries = 3;
// The unit sets its port up afresh 10 ms after the first handshake's answer has started.
constexpr std::chrono::milliseconds kAfterFirstHandshake{20};
constexpr std::uint8_t kNorBusy = 0x01;
constexpr std::uint16_t kMaxNorBlock = 255;  // the block number goes out as one byte
constexpr std::uint32_t kFramSize = 1024;    // the unit's FRAM; addresses beyond it wrap round in the chip
constexpr const char* kResetReport = "Reset\r\n";

std::string hexByte(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
    return buf;
}

std::string hexText(const Bytes& bytes, const char* separator) {
    std::string s;
    for (std::size_t i = 0; i < bytes.size(); i++) s += (i ? separator : "") + hexByte(bytes[i]);
    return s;
}

unsigned long parseNumber(const std::string& text, const std::string& what, unsigned long max) {
    std::size_t used = 0;
    unsigned long v = 0;
    try {
        v = std::stoul(text, &used, 0);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || text.empty() || text[0] == '-')
        throw UsageError(what + ": '" + text + "' is not a number");
    if (v > max) throw UsageError(what + " " + text + " is above " + std::to_string(max));
    return v;
}

Bytes parseHex(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != ':' && c != ',') digits += c;
    if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0) digits = digits.substr(2);
    std::optional<Bytes> bytes = hexbytes::parse(digits);
    if (!bytes) throw UsageError("'" + text + "' is not a sequence of hexadecimal bytes");
    return *bytes;
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw ServiceError("cannot write " + path);
}

void needArgs(const std::vector<std::string>& w, std::size_t min, std::size_t max, const std::string& usage) {
    if (w.size() < min || w.size() > max) throw UsageError("usage: t60-service " + usage);
}

std::string needOutput(const Settings& s, const std::string& usage) {
    if (s.output.empty()) throw UsageError("usage: t60-service " + usage + " (-o FILE is missing)");
    return s.output;
}

struct Area {
    std::uint8_t image;
    std::uint32_t offset;
    std::size_t size;
};

Area areaOf(int area) {
    if (area == 1) return {upload::kArea1, upload::kArea1Offset, upload::kArea1Size};
    return {upload::kArea2, upload::kArea2Offset, upload::kArea2Size};
}

// The status register until the chip is no longer busy (erase and program are not waited for by the unit).
std::uint8_t waitNorReady(ServiceLink& link, double timeoutSeconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds * 10);
    for (;;) {
        const Bytes status = link.maintenance(maint::norStatus());
        if (!(status[0] & kNorBusy)) return status[0];
        if (Clock::now() > deadline) throw ServiceError("the NOR flash stays busy");
    }
}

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

std::string kib(double bytes) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", bytes / 1024);
    return buf;
}

Command norCommand(const std::vector<std::string>& w, const Settings& s) {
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
        const auto page = parseNumber(w[2], "PAGE", 0xFFFF);
        const auto count = w.size() > 3 ? parseNumber(w[3], "COUNT", 0x10000 - page) : 1;
        const std::string file = needOutput(s, usage);
        return [=](ServiceLink& link) {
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
    if (sub == "write") {
        needArgs(w, 4, 4, "nor write PAGE FILE");
        const auto page = parseNumber(w[2], "PAGE", 0xFFFF);
        Bytes data = readFile(w[3]);
        const std::size_t pages = (data.size() + maint::kPageSize - 1) / maint::kPageSize;
        if (pages == 0) throw UsageError(w[3] + " is empty");
        if (page + pages > 0x10000) throw UsageError(w[3] + " reaches beyond the last page");
        data.resize(pages * maint::kPageSize, 0xFF);  // erased bytes program nothing
        const double timeout = s.timeoutSeconds;
        return [=](ServiceLink& link) {
            Progress progress("nor write", data.size(), stderr);
            for (std::size_t i = 0; i < pages; i++) {
                waitNorReady(link, timeout);
                const Bytes one(data.begin() + static_cast<std::ptrdiff_t>(i * maint::kPageSize),
                                data.begin() + static_cast<std::ptrdiff_t>((i + 1) * maint::kPageSize));
                link.maintenance(maint::norProgramPage(static_cast<std::uint16_t>(page + i), one));
                progress.update((i + 1) * maint::kPageSize);
            }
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
        const auto block = parseNumber(w[2], "BLOCK", kMaxNorBlock);
        const double timeout = s.timeoutSeconds;
        return [=](ServiceLink& link) {
            link.maintenance(maint::norEraseBlock(static_cast<std::uint16_t>(block)));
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

Command framCommand(const std::vector<std::string>& w, const Settings& s) {
    const std::string sub = w.size() > 1 ? w[1] : "";
    if (sub == "read") {
        needArgs(w, 4, 4, "fram read ADDR LEN [-o FILE]");
        const auto addr = parseNumber(w[2], "ADDR", kFramSize - 1);
        const auto len = parseNumber(w[3], "LEN", kFramSize - addr);
        const std::string file = s.output;
        return [=](ServiceLink& link) {
            Bytes data;
            while (data.size() < len) {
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
        const Bytes data = w[3].rfind("@", 0) == 0 ? readFile(w[3].substr(1)) : parseHex(w[3]);
        if (data.empty()) throw UsageError("nothing to write");
        if (addr + data.size() > kFramSize) throw UsageError("the data reach beyond the FRAM's last byte");
        return [=](ServiceLink& link) {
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

upload::Decoded handshake(ServiceLink& link, std::uint8_t cmd, std::uint8_t image, Progress& progress) {
    const upload::Header h{cmd, image, 0, 0, 0};
    auto d = link.exchangeWithRetry(h, {}, upload::Expect::Handshake, kRetries, [&](const std::string& why) {
        progress.note(std::string("handshake ") + static_cast<char>(cmd) + " got " + why + ", again");
    });
    if (d.outcome != Outcome::Reply)
        throw ServiceError(std::string("handshake ") + static_cast<char>(cmd) + " failed: " + describe(d));
    return d;
}

Command uploadCommand(const std::vector<std::string>& w, const Settings& s) {
    needArgs(w, 2, 2, "upload IMAGE [--area 1|2]");
    Bytes image = readFile(w[1]);
    const Area area = areaOf(s.area);
    if (image.empty()) throw UsageError(w[1] + " is empty");
    if (image.size() > area.size)
        throw UsageError(w[1] + " has " + std::to_string(image.size()) + " bytes; area " +
                         std::to_string(s.area) + " holds " + std::to_string(area.size));
    const std::size_t size = image.size();
    const std::size_t packets = (size + upload::kPacketSize - 1) / upload::kPacketSize;
    image.resize(packets * upload::kPacketSize, 0xFF);  // every packet carries 1024 bytes
    return [=](ServiceLink& link) {
        const auto start = Clock::now();
        Progress progress("upload", size, stderr);
        const auto first = handshake(link, upload::kHandshake1, area.image, progress);
        link.pause(kAfterFirstHandshake);
        handshake(link, upload::kHandshake2, area.image, progress);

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
                if (n == packets)
                    message += " (the unit may have stored it and restarted: check with verify)";
                throw ServiceError(message);
            }
            progress.update(std::min(size, n * upload::kPacketSize));
        }
        progress.finish();
        // From the first handshake to the last packet's "OK"; the restart comes after.
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const bool restarted = link.waitForText(kResetReport);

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
        r.line("uploaded " + std::to_string(size) + " bytes in " + std::to_string(packets) +
               " packets to area " + std::to_string(s.area) + " in " + minutesSeconds(seconds) + " (" +
               kib(size / std::max(seconds, 1e-3)) + " KiB/s)");
        r.line(restarted ? "the unit restarted" : "no restart report from the unit");
        if (!restarted) throw ServiceError("the unit stored the image but did not report a restart");
        return r;
    };
}

Command readbackCommand(const std::vector<std::string>& w, const Settings& s) {
    const std::string usage = "readback COUNT -o FILE";
    needArgs(w, 2, 2, usage);
    const auto count = parseNumber(w[1], "COUNT", upload::kArea1Size / upload::kPacketSize);
    if (count == 0) throw UsageError("COUNT must be 1 or more");
    const std::string file = needOutput(s, usage);
    return [=](ServiceLink& link) {
        Bytes out;
        Progress progress("readback", count * upload::kPacketSize, stderr);
        for (std::size_t n = 1; n <= count; n++) {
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

Command verifyCommand(const std::vector<std::string>& w, const Settings& s) {
    needArgs(w, 2, 2, "verify IMAGE [--area 1|2]");
    const Bytes image = readFile(w[1]);
    const Area area = areaOf(s.area);
    if (image.empty()) throw UsageError(w[1] + " is empty");
    if (image.size() > area.size) throw UsageError(w[1] + " is larger than area " + std::to_string(s.area));
    return [=](ServiceLink& link) {
        const std::size_t pages = (image.size() + maint::kPageSize - 1) / maint::kPageSize;
        Bytes stored = readNorPages(link, area.offset / maint::kPageSize, pages, "verify");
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

void Report::add(const std::string& key, const std::string& value) {
    fields_ += (fields_.empty() ? "" : ", ") + jsonString(key) + ": " + jsonString(value);
}

void Report::addNumber(const std::string& key, double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", value);
    fields_ += (fields_.empty() ? "" : ", ") + jsonString(key) + ": " + buf;
}

void Report::addFlag(const std::string& key, bool value) {
    fields_ += (fields_.empty() ? "" : ", ") + jsonString(key) + ": " + (value ? "true" : "false");
}

std::string Report::text(bool json) const {
    if (json) return "{\"ok\": true" + (fields_.empty() ? "" : ", " + fields_) + "}\n";
    return lines_;
}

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
