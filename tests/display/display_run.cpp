#include "display_run.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "lvgl.h"
#include "vboard/bench.h"
#include "vmcu/event.h"
#include "vmcu/mcu.h"

int firmware_main();
extern "C" void SystemInit();

namespace display_test {

namespace {

constexpr std::uint32_t kRecordAddress = 510 * 4096;  // the parameter record's sector

// Where each lamp is looked at: a pixel inside its picture, on the lamp's bar (index order).
struct Probe {
    int x, y;
};
constexpr Probe kProbes[18] = {{63, 119},  {63, 154},  {101, 157}, {125, 157}, {149, 157}, {173, 157},
                               {197, 157}, {221, 157}, {258, 154}, {259, 119}, {258, 92},  {221, 81},
                               {197, 81},  {173, 81},  {149, 81},  {125, 81},  {101, 81},  {63, 92}};

bool orange(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return r >= 0xA0 && g >= 0x40 && b < 0x90;  // the lit lamps; unlit ones are grey, the ground dark
}

std::uint32_t lampsOnPanel(const vdev::Ili9342Panel& panel) {
    std::uint32_t lit = 0;
    for (int i = 0; i < 18; ++i) {
        const std::uint16_t c = panel.glassPixel(kProbes[i].x, kProbes[i].y);
        if (orange(static_cast<std::uint8_t>((c >> 11) << 3),
                   static_cast<std::uint8_t>(((c >> 5) & 0x3F) << 2),
                   static_cast<std::uint8_t>((c & 0x1F) << 3)))
            lit |= 1u << i;
    }
    return lit;
}

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w <= 0) return;
        done += static_cast<std::size_t>(w);
    }
}

// In the child: one boot of the firmware; the findings go to `fd` as lines of text.
[[noreturn]] void child(const DisplayRun& run, int fd) {
    vboard::t60::Board board;
    std::copy(run.record.begin(), run.record.end(), board.nor->data() + kRecordAddress);
    std::ostringstream out;
    vboard::Bench bench(board);
    board.setKey(vboard::t60::Key::Power, true);

    std::vector<std::unique_ptr<vmcu::Event>> events;
    auto at = [&](double seconds, std::function<void()> action) {
        events.push_back(std::make_unique<vmcu::Event>(std::move(action)));
        events.back()->scheduleAt(vmcu::seconds(seconds));
    };
    std::uint32_t lastLamps = ~0u;
    // The graphics heap, read while the firmware runs (its memory starts afresh with every boot).
    unsigned heapTotal = 0, heapPeak = 0;
    std::vector<std::uint16_t> lastPixels;
    int lastLit = -1;
    std::function<void()> sample;
    if (run.lampSampleMs > 0) {
        sample = [&] {
            const std::uint32_t lamps = lampsOnPanel(board.lcd);
            if (lamps != lastLamps) {
                out << "lamps " << vmcu::toSeconds(vmcu::now()) << " " << lamps << "\n";
                if (run.onLamps) run.onLamps(board, vmcu::toSeconds(vmcu::now()), lamps);
            }
            lastLamps = lamps;
            const int lit = board.lcd.lit() ? 1 : 0;
            if (lit != lastLit) out << "lit " << vmcu::toSeconds(vmcu::now()) << " " << lit << "\n";
            lastLit = lit;
            std::vector<std::uint16_t> pixels;
            for (auto [x, y] : run.pixels) pixels.push_back(board.lcd.glassPixel(x, y));
            if (!pixels.empty() && pixels != lastPixels) {
                out << "pixels " << vmcu::toSeconds(vmcu::now());
                for (auto c : pixels) out << " " << c;
                out << "\n";
            }
            lastPixels = pixels;
            lv_mem_monitor_t heap;
            lv_mem_monitor(&heap);
            heapTotal = heap.total_size;
            heapPeak = std::max<unsigned>(heapPeak, heap.max_used);
            events.front()->scheduleIn(vmcu::seconds(run.lampSampleMs / 1000));
        };
    }
    bench.powerUp({0, vmcu::resetflag::kPor | vmcu::resetflag::kPin, vmcu::seconds(run.until)});
    if (sample) at(0, sample);
    at(1.0, [&] { board.setKey(vboard::t60::Key::Power, false); });
    for (const auto& [t, input] : run.inputs) at(t, [&board, f = input] { f(board); });
    for (double t : run.pictures) {
        at(t, [&] {
            const std::vector<std::uint8_t> rgb = board.lcd.glassRgb();
            out << "picture " << rgb.size() << "\n";
            out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
            out << "\n";
        });
    }
    const vmcu::StopReason stopped = bench.run([] { firmware_main(); }, &SystemInit);
    out << "stopped " << vmcu::toSeconds(vmcu::now()) << " " << vmcu::toString(stopped) << "\n";
    out << "heap " << heapTotal << " " << heapPeak << "\n";
    if (run.summary) {
        const std::string text = run.summary();
        out << "summary " << text.size() << "\n" << text << "\n";
    }
    for (const auto& line : bench.log()) out << "log " << line << "\n";
    out << "serial " << bench.serial().size() << "\n" << bench.serial() << "\n";
    writeAll(fd, out.str());
    ::close(fd);
    _exit(0);
}

}  // namespace

DisplayResult runDisplay(const DisplayRun& run) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        child(run, fds[1]);
    }
    ::close(fds[1]);
    std::string text;
    char buf[65536];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);

    DisplayResult result;
    result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::size_t pos = 0;
    auto line = [&]() {
        const std::size_t end = text.find('\n', pos);
        std::string l = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        return l;
    };
    // The bytes that follow a line "<word> <size>", and the line end after them.
    auto blob = [&](const std::string& header) {
        const std::size_t size = std::stoul(header.substr(header.find(' ') + 1));
        std::string b = text.substr(pos, size);
        pos = std::min(text.size(), pos + size + 1);
        return b;
    };
    while (pos < text.size()) {
        const std::string l = line();
        if (l.rfind("lamps ", 0) == 0) {
            double t = 0;
            unsigned long lamps = 0;
            std::sscanf(l.c_str() + 6, "%lf %lu", &t, &lamps);
            result.lamps.push_back({t, static_cast<std::uint32_t>(lamps)});
        } else if (l.rfind("picture ", 0) == 0) {
            const std::string rgb = blob(l);
            result.pictures.push_back({vdev::Ili9342Panel::kWidth, vdev::Ili9342Panel::kHeight,
                                       std::vector<std::uint8_t>(rgb.begin(), rgb.end())});
        } else if (l.rfind("pixels ", 0) == 0) {
            std::istringstream in(l.substr(7));
            PixelState p{};
            in >> p.t;
            for (unsigned c; in >> c;) p.colours.push_back(static_cast<std::uint16_t>(c));
            result.pixels.push_back(p);
        } else if (l.rfind("lit ", 0) == 0) {
            double t = 0;
            int lit = 0;
            std::sscanf(l.c_str() + 4, "%lf %d", &t, &lit);
            result.lit.push_back({t, lit != 0});
        } else if (l.rfind("summary ", 0) == 0) {
            result.summary = blob(l);
        } else if (l.rfind("stopped ", 0) == 0) {
            std::istringstream in(l.substr(8));
            in >> result.stoppedAt >> std::ws;
            std::getline(in, result.stopped);
        } else if (l.rfind("heap ", 0) == 0) {
            std::sscanf(l.c_str() + 5, "%u %u", &result.heapTotal, &result.heapPeak);
        } else if (l.rfind("log ", 0) == 0) {
            result.log.push_back(l.substr(4));
        } else if (l.rfind("serial ", 0) == 0) {
            result.serial = blob(l);
        }
    }
    return result;
}

std::vector<std::uint8_t> recordInMode(std::uint8_t mode, bool byDay) {
    const std::uint8_t day = byDay ? 1 : 0;
    std::vector<std::uint8_t> r{mode, mode, 3,  3,  0x5A, 0x5A, 0x5A, 0x5A, 9,   9,
                                9,    9,    12, 12, 12,   12,   day,  day,  day, day};
    r.resize(32, 0xFF);
    r.resize(40, 0x00);  // no running time
    r.insert(r.end(), {0x55, 0x55, 0xAA, 0xAA, 0xFE, 0x7F, 0x5A, 0x5A});  // the validity marks
    return r;
}

std::vector<std::uint8_t> startScreenRecord(std::uint8_t mode) {
    std::vector<std::uint8_t> r = recordInMode(mode);
    for (int i = 4; i < 8; ++i) r[i] = 1;  // switched off neither by the key (0) nor automatically (0x5A)
    return r;
}

DisplayRun startScreenRun(bool keyInFirstFlash) {
    DisplayRun run;
    run.record = startScreenRecord(5);
    run.lampSampleMs = 5;
    run.until = 8.0;
    if (keyInFirstFlash) {
        run.onLamps = [pressed = false](vboard::t60::Board& b, double, std::uint32_t lamps) mutable {
            if (!pressed && lamps == 0x3FFFF) {
                b.setKey(vboard::t60::Key::Day, true);
                pressed = true;
            }
        };
    }
    return run;
}

std::uint32_t litLamps(const vboard::RgbPicture& picture) {
    std::uint32_t lit = 0;
    for (int i = 0; i < 18; ++i) {
        const std::size_t o = 3 * (static_cast<std::size_t>(kProbes[i].y) * picture.width + kProbes[i].x);
        if (orange(picture.rgb[o], picture.rgb[o + 1], picture.rgb[o + 2])) lit |= 1u << i;
    }
    return lit;
}

}  // namespace display_test
