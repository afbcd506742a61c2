/*
 * Boots the firmware in a forked child on a simulated board and watches the panel from
 * virtual-time events. Findings runs on the child's side: it samples lamps, back-light, chosen
 * pixels and graphics heap, takes pictures, and writes them all into one text stream. runDisplay
 * gets that text back after the boot, and parse turns it into a DisplayResult, so a new kind of
 * finding needs a writer in Findings and a branch in parse. The record builders prepare the flash
 * contents a run starts from, and litLamps applies the same lamp test to a saved picture.
 */
#include "display_run.h"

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

// Byte offset into the NOR image: sector 510 of 4096 bytes starts at 2088960 (0x1FE000).
constexpr std::uint32_t kRecordAddress = 510 * 4096;  // the parameter record's sector

// Where each lamp is looked at: a pixel inside its picture, on the lamp's bar (index order).
struct Probe {
    int x, y;
};
// The position in this table is the bit number in the lamp masks: entry 0 at (63, 119) gives bit
// 0, entry 17 at (63, 92) gives bit 17. The points must follow the drawing if its layout changes.
constexpr Probe kProbes[18] = {{63, 119},  {63, 154},  {101, 157}, {125, 157}, {149, 157}, {173, 157},
                               {197, 157}, {221, 157}, {258, 154}, {259, 119}, {258, 92},  {221, 81},
                               {197, 81},  {173, 81},  {149, 81},  {125, 81},  {101, 81},  {63, 92}};

// A grey with equal channels can't pass, since red must be at least 0xA0 while blue stays below
// 0x90; white fails on blue and black on red.
bool orange(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return r >= 0xA0 && g >= 0x40 && b < 0x90;  // the lit lamps; unlit ones are grey, the ground dark
}

std::uint32_t lampsOnPanel(const vdev::Ili9342Panel& panel) {
    std::uint32_t lit = 0;
    for (int i = 0; i < 18; ++i) {
        const std::uint16_t c = panel.glassPixel(kProbes[i].x, kProbes[i].y);
        // The 5-6-5 colour is widened to 8 bits a channel with zero low bits: 0xFD20 becomes 0xF8,
        // 0xA4, 0x00 and counts as lit. A dark glass reads 0, so its lamps count as off.
        if (orange(static_cast<std::uint8_t>((c >> 11) << 3),
                   static_cast<std::uint8_t>(((c >> 5) & 0x3F) << 2),
                   static_cast<std::uint8_t>((c & 0x1F) << 3)))
            lit |= 1u << i;
    }
    return lit;
}

// What the boot reports, in the child, as lines of text (a picture or summary line is followed by its bytes).
class Findings {
  public:
    // Keeps references, so the run and the board must outlive this object.
    Findings(const DisplayRun& run, vboard::t60::Board& board) : run_(run), board_(board) {}

    // After the power-up: the sampling from the start, and the pictures at their moments (after the inputs of
    // the same moment).
    void startSampling() {
        // This must be the first event created, because sample() re-arms events_.front(). With a
        // period of 0 no sampling event exists and the pictures still work.
        if (run_.lampSampleMs > 0) at(0, [this] { sample(); });
    }
    void schedulePictures() {
        for (double t : run_.pictures) {
            at(t, [this] {
                const std::vector<std::uint8_t> rgb = board_.lcd.glassRgb();
                // The size goes ahead of the raw bytes because they may contain line ends; a 320
                // by 240 picture is announced as "picture 230400".
                out_ << "picture " << rgb.size() << "\n";
                out_.write(reinterpret_cast<const char*>(rgb.data()),
                           static_cast<std::streamsize>(rgb.size()));
                out_ << "\n";
            });
        }
    }

    std::string report() {
        out_ << "stopped " << vmcu::toSeconds(vmcu::now()) << "\n";
        // Both numbers come from sample(), so they stay 0 in a run without sampling.
        out_ << "heap " << heapTotal_ << " " << heapPeak_ << "\n";
        if (run_.summary) {
            const std::string text = run_.summary();
            out_ << "summary " << text.size() << "\n" << text << "\n";
        }
        return out_.str();
    }

  private:
    void at(double seconds, std::function<void()> action) {
        // Held by pointer so that an event keeps its address when the vector grows; the lambdas
        // and the scheduler can rely on it until the run ends.
        events_.push_back(std::make_unique<vmcu::Event>(std::move(action)));
        events_.back()->scheduleAt(vmcu::seconds(seconds));
    }

    // Writes a line just when a value differs from the previous sample, then schedules itself
    // again. Times carry the stream's default six significant digits, so 1.234567 is written as
    // 1.23457.
    void sample() {
        const double t = vmcu::toSeconds(vmcu::now());
        const std::uint32_t lamps = lampsOnPanel(board_.lcd);
        if (lamps != lastLamps_) {
            out_ << "lamps " << t << " " << lamps << "\n";
            // Called after the change is written down, so whatever the callback does to the board
            // shows up in later lines.
            if (run_.onLamps) run_.onLamps(board_, t, lamps);
        }
        lastLamps_ = lamps;
        const int lit = board_.lcd.lit() ? 1 : 0;
        if (lit != lastLit_) out_ << "lit " << t << " " << lit << "\n";
        lastLit_ = lit;
        std::vector<std::uint16_t> pixels;
        for (auto [x, y] : run_.pixels) pixels.push_back(board_.lcd.glassPixel(x, y));
        if (!pixels.empty() && pixels != lastPixels_) {
            out_ << "pixels " << t;
            for (auto c : pixels) out_ << " " << c;
            out_ << "\n";
        }
        lastPixels_ = pixels;
        // The graphics heap, read while the firmware runs (its memory starts afresh with every boot).
        lv_mem_monitor_t heap;
        lv_mem_monitor(&heap);
        heapTotal_ = heap.total_size;
        heapPeak_ = std::max<unsigned>(heapPeak_, heap.max_used);
        // Milliseconds to seconds in floating point: a period of 5 gives 0.005.
        events_.front()->scheduleIn(vmcu::seconds(run_.lampSampleMs / 1000));
    }

    const DisplayRun& run_;
    vboard::t60::Board& board_;
    std::ostringstream out_;
    std::vector<std::unique_ptr<vmcu::Event>> events_;
    // Start values no sample can produce: the lamp mask has 18 bits and lit is 0 or 1. The first
    // sample is therefore reported even when everything is dark.
    std::uint32_t lastLamps_ = ~0u;
    int lastLit_ = -1;
    std::vector<std::uint16_t> lastPixels_;
    unsigned heapTotal_ = 0, heapPeak_ = 0;
};

// Reads the report back.
void parse(const std::string& text, DisplayResult& result) {
    // The read position shared by line() and blob(); both move it forward, and a last line without
    // a line end moves it to the end of the text, which stops the loop.
    std::size_t pos = 0;
    auto line = [&]() {
        const std::size_t end = text.find('\n', pos);
        std::string l = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        return l;
    };
    // The bytes that follow a line "<word> <size>", and the line end after them.
    auto blob = [&](const std::string& header) {
        // For "picture 12" this takes the next 12 bytes as they are and then skips 13, the extra
        // one being the line end written after the bytes.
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
            // "pixels 2.5 63488 0" gives t = 2.5 and the colours 0xF800 and 0; reading stops at
            // the end of the line.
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
            result.stoppedAt = std::stod(l.substr(8));
        } else if (l.rfind("heap ", 0) == 0) {
            std::sscanf(l.c_str() + 5, "%u %u", &result.heapTotal, &result.heapPeak);
        }
    }
}

}  // namespace

DisplayResult runDisplay(const DisplayRun& run) {
    vboard::t60::Board board;
    // An empty record copies nothing and leaves the flash as the board was built.
    std::copy(run.record.begin(), run.record.end(), board.nor->data() + kRecordAddress);
    board.setKey(vboard::t60::Key::Power, true);
    vboard::Bench bench(board);
    Findings findings(run, board);
    std::vector<std::unique_ptr<vmcu::Event>> inputs;

    vboard::ChildBoot boot;
    boot.config = {0, vmcu::resetflag::kPor | vmcu::resetflag::kPin, vmcu::seconds(run.until)};
    boot.systemInit = &SystemInit;
    boot.beforeRun = [&] {
        findings.startSampling();
        auto at = [&](double seconds, std::function<void()> action) {
            inputs.push_back(std::make_unique<vmcu::Event>(std::move(action)));
            inputs.back()->scheduleAt(vmcu::seconds(seconds));
        };
        at(1.0, [&board] { board.setKey(vboard::t60::Key::Power, false); });
        // Captures a reference to the function inside run.inputs, not a copy, so the run must stay
        // unchanged until the boot is over.
        for (const auto& [t, input] : run.inputs) at(t, [&board, &f = input] { f(board); });
        findings.schedulePictures();
    };
    boot.report = [&] { return findings.report(); };
    // The child works on its own copy of the memory: what Findings gathers there doesn't appear in
    // this process's object and comes back as r.report.
    const vboard::ForkedBoot r = bench.bootForked([] { firmware_main(); }, boot);

    DisplayResult result;
    parse(r.report, result);
    result.stopped = vmcu::toString(r.stop);
    result.log = r.log;
    result.serial = r.serial;
    result.cpuSeconds = r.hostSeconds;
    return result;
}

// Builds 48 bytes: 20 listed values, 0xFF up to offset 31, zeros from 32 to 39, and the eight
// marks from 40 to 47. Each resize fills just the bytes it adds.
std::vector<std::uint8_t> recordInMode(std::uint8_t mode, bool byDay) {
    const std::uint8_t day = byDay ? 1 : 0;
    std::vector<std::uint8_t> r{mode, mode, 3,  3,  0x5A, 0x5A, 0x5A, 0x5A, 9,   9,
                                9,    9,    12, 12, 12,   12,   day,  day,  day, day};
    r.resize(32, 0xFF);
    r.resize(40, 0x00);                                                   // no running time
    r.insert(r.end(), {0x55, 0x55, 0xAA, 0xAA, 0xFE, 0x7F, 0x5A, 0x5A});  // the validity marks
    return r;
}

std::vector<std::uint8_t> startScreenRecord(std::uint8_t mode) {
    std::vector<std::uint8_t> r = recordInMode(mode);
    // Offsets 4 to 7 are the four 0x5A bytes that recordInMode wrote.
    for (int i = 4; i < 8; ++i) r[i] = 1;  // switched off neither by the key (0) nor automatically (0x5A)
    return r;
}

DisplayRun startScreenRun(bool keyInFirstFlash) {
    DisplayRun run;
    run.record = startScreenRecord(5);
    run.lampSampleMs = 5;
    run.until = 8.0;
    if (keyInFirstFlash) {
        // The flag lives inside the lambda, hence mutable; it limits the key press to the first
        // sample that shows all 18 lamps (0x3FFFF). With a 5 ms period the press follows the flash
        // by at most about one period.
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
        // Rows are stored one after another, three bytes a pixel: lamp 0 at (63, 119) in a picture
        // 320 wide starts at 3 * (119 * 320 + 63) = 114429. The picture must reach at least x 259
        // and y 157.
        const std::size_t o = 3 * (static_cast<std::size_t>(kProbes[i].y) * picture.width + kProbes[i].x);
        if (orange(picture.rgb[o], picture.rgb[o + 1], picture.rgb[o + 2])) lit |= 1u << i;
    }
    return lit;
}

}  // namespace display_test
