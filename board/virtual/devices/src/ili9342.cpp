#include "vdev/ili9342.h"

#include <algorithm>
#include <cstdio>

namespace vdev {

namespace {

// Memory access control bits.
constexpr std::uint8_t kRowMirror = 0x80;     // MY
constexpr std::uint8_t kColumnMirror = 0x40;  // MX
constexpr std::uint8_t kExchange = 0x20;      // MV
constexpr std::uint8_t kBgr = 0x08;

// The identity the controller reports (command 0xD3 and 0x04): dummy byte, then these.
constexpr std::uint8_t kId[] = {0x00, 0x93, 0x42};
// Parameters of the extended command set's enable command (0xC8).
constexpr std::uint8_t kExtendedKey[] = {0xFF, 0x93, 0x42};

// Commands of the extended set: they act only after 0xC8 FF 93 42.
bool isExtended(std::uint8_t code) {
    switch (code) {
        case 0xB0:  // RGB interface
        case 0xB1:  // frame rate, normal mode
        case 0xB2:  // frame rate, idle
        case 0xB3:  // frame rate, partial
        case 0xB4:  // inversion control
        case 0xB5:  // blanking porch
        case 0xB6:  // display function
        case 0xC0:  // power 1
        case 0xC1:  // power 2
        case 0xC5:  // VCOM 1
        case 0xC7:  // VCOM offset
        case 0xE0:  // positive gamma
        case 0xE1:  // negative gamma
        case 0xF6:  // interface
            return true;
        default:
            return false;
    }
}

// Standard commands that carry settings the model does not need to act on.
bool isAcceptedSetting(std::uint8_t code) {
    switch (code) {
        case 0x12:  // partial mode on
        case 0x13:  // normal mode on
        case 0x26:  // gamma set
        case 0x30:  // partial area
        case 0x33:  // vertical scrolling definition
        case 0x34:  // tearing effect off
        case 0x35:  // tearing effect on
        case 0x37:  // vertical scrolling start
        case 0x38:  // idle mode off
        case 0x39:  // idle mode on
        case 0x44:  // tear scan line
        case 0x51:  // brightness
        case 0x53:  // control display
        case 0x55:  // adaptive brightness
            return true;
        default:
            return false;
    }
}

std::uint16_t swapRedBlue(std::uint16_t c) {
    return static_cast<std::uint16_t>((c & 0x07E0) | (c >> 11) | ((c & 0x1F) << 11));
}

std::string hex2(std::uint8_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v);
    return buf;
}

}  // namespace

Ili9342Panel::Ili9342Panel(const Wiring& wiring)
    : wiring_(wiring), memory_(static_cast<std::size_t>(kWidth) * kHeight, 0) {
    for (unsigned i = 0; i < 8; ++i) {
        const char port = wiring_.data[i].port;
        unsigned k = 0;
        while (k < dataPortCount_ && dataPorts_[k] != port) ++k;
        if (k == dataPortCount_) dataPorts_[dataPortCount_++] = port;
        dataPortOf_[i] = static_cast<std::uint8_t>(k);
    }
}

Ili9342Panel::~Ili9342Panel() {
    detach();
}

void Ili9342Panel::attach() {
    if (attached_) return;
    attached_ = true;
    for (Pin p : {wiring_.wr, wiring_.rd, wiring_.cs, wiring_.reset, wiring_.backLight, wiring_.power})
        pins().watch(p, *this);
    vmcu::attachBus8080({wiring_.data, wiring_.wr, wiring_.cs}, *this);
    wrLevel_ = pins().level(wiring_.wr);
    rdLevel_ = pins().level(wiring_.rd);
    resetLevel_ = pins().level(wiring_.reset);
    wasPowered_ = powered();
    resetController(true);
}

void Ili9342Panel::detach() {
    if (!attached_) return;
    endRun();
    releaseData();
    vmcu::detachBus8080(*this);
    for (Pin p : {wiring_.wr, wiring_.rd, wiring_.cs, wiring_.reset, wiring_.backLight, wiring_.power})
        pins().unwatch(p, *this);
    attached_ = false;
}

bool Ili9342Panel::powered() const {
    return pins().level(wiring_.power) != wiring_.powerActiveLow;
}

bool Ili9342Panel::inReset() const {
    return !resetLevel_;
}

bool Ili9342Panel::backLightOn() const {
    return pins().level(wiring_.backLight) != wiring_.backLightActiveLow;
}

bool Ili9342Panel::lit() const {
    return wasPowered_ && !inReset() && awake_ && displayOn_ && backLightOn();
}

void Ili9342Panel::pinChanged(Pin pin, bool level, Ticks when) {
    if (pin == wiring_.wr) {
        const bool rising = level && !wrLevel_;
        wrLevel_ = level;
        if (rising && wasPowered_) writeStrobe(when);
    } else if (pin == wiring_.rd) {
        rdLevel_ = level;
        if (wasPowered_) readStrobe(!level, when);
    } else if (pin == wiring_.cs) {
        if (level) releaseData();
    } else if (pin == wiring_.reset) {
        resetLevel_ = level;
        if (!level && wasPowered_) {
            resetController(false);
            changed(when);
        }
    } else if (pin == wiring_.power) {
        powerChanged(when);
    } else if (pin == wiring_.backLight) {
        changed(when);
    }
}

void Ili9342Panel::powerChanged(Ticks when) {
    const bool now = powered();
    if (now == wasPowered_) return;
    wasPowered_ = now;
    // The memory does not keep its contents without supply; power-on starts from the reset state.
    resetController(true);
    releaseData();
    changed(when);
}

void Ili9342Panel::resetController(bool clearMemory) {
    endRun();
    reg_ = Registers{};
    awake_ = displayOn_ = inverted_ = false;
    cmd_ = 0;
    param_ = 0;
    pixelFill_ = 0;
    col_ = row_ = 0;
    readIndex_ = 0;
    if (clearMemory) std::fill(memory_.begin(), memory_.end(), 0);
}

std::uint8_t Ili9342Panel::dataLevels() const {
    std::array<std::uint16_t, 8> levels{};
    for (unsigned k = 0; k < dataPortCount_; ++k) levels[k] = pins().portLevels(dataPorts_[k]);
    std::uint8_t b = 0;
    for (unsigned i = 0; i < 8; ++i)
        if ((levels[dataPortOf_[i]] >> wiring_.data[i].number) & 1u) b |= static_cast<std::uint8_t>(1u << i);
    return b;
}

void Ili9342Panel::driveData(std::uint8_t byte) {
    for (unsigned i = 0; i < 8; ++i)
        pins().drive(wiring_.data[i], (byte >> i) & 1u ? DeviceDrive::High : DeviceDrive::Low, this);
    drivingData_ = true;
}

void Ili9342Panel::releaseData() {
    if (!drivingData_) return;
    drivingData_ = false;
    for (Pin p : wiring_.data) pins().drive(p, DeviceDrive::None, this);
}

void Ili9342Panel::misuse(const std::string& kind) {
    if (reported_.insert(kind).second) boardLog("LCD: " + kind);
}

void Ili9342Panel::writeStrobe(Ticks when) {
    const bool selected = !pins().level(wiring_.cs);
    latch(selected ? dataLevels() : 0, selected, when);
}

void Ili9342Panel::latch(std::uint8_t byte, bool selected, Ticks when) {
    if (!selected) {
        misuse("write strobe with CS high, byte ignored");
        return;
    }
    if (inReset()) {
        misuse("write during reset, byte ignored");
        return;
    }
    if (!rdLevel_) {
        misuse("RD and WR low together, ignored");
        return;
    }
    if (pins().level(wiring_.dc))
        parameter(byte, when);
    else
        command(byte, when);
}

std::size_t Ili9342Panel::latchWords(const vmcu::Bus8080Run& run) {
    if (!wasPowered_) {  // without supply the strobes do nothing
        wrLevel_ = true;
        return run.count;
    }
    // Only pixels of a memory write already under way: anything else may have to tell a listener or log.
    const bool pixelRun = runOpen_ && (cmd_ == 0x2C || cmd_ == 0x3C) && (reg_.colmod & 0x07) == 0x05 &&
                          pixelFill_ == 0 && awake_ && !inReset() && rdLevel_ && pins().level(wiring_.dc);
    if (!pixelRun) return 0;
    wrLevel_ = true;  // every byte ends with WR high
    std::vector<std::uint8_t>* log = recording_ && !commands_.empty() ? &commands_.back().data : nullptr;
    for (std::size_t i = 0; i < run.count;) {
        const std::size_t n = storeRowOfPixels(run.words + i * run.stride, run.count - i, run.stride);
        if (log) {
            for (std::size_t k = i; k < i + n; ++k) {
                log->push_back(static_cast<std::uint8_t>(run.words[k * run.stride] >> 8));
                log->push_back(static_cast<std::uint8_t>(run.words[k * run.stride]));
            }
        }
        i += n;
    }
    param_ += static_cast<std::uint32_t>(2 * run.count);
    run_.pixels += static_cast<std::uint32_t>(run.count);
    run_.end = run.firstLatch + run.byteGap + (run.count - 1) * run.wordPeriod;  // the last pixel's low byte
    lastChange_ = run_.end;
    return run.count;
}

// Pixels of an open run from the memory pointer on, as storePixel() stores them one by one, up to the end of
// the window's row: there the pointer moves by one column a pixel, that is by a fixed step in the memory.
// Returns how many pixels it stored (at least one).
std::size_t Ili9342Panel::storeRowOfPixels(const std::uint16_t* pixels, std::size_t count,
                                           std::size_t stride) {
    if (col_ < reg_.sc || col_ > reg_.ec || reg_.ec == 0xFFFF) {  // outside the usual walk: one by one
        const long at = memoryIndex();
        run_.x = std::min<int>(run_.x, col_);
        run_.y = std::min<int>(run_.y, row_);
        runMaxX_ = std::max<int>(runMaxX_, col_);
        runMaxY_ = std::max<int>(runMaxY_, row_);
        if (at >= 0) memory_[static_cast<std::size_t>(at)] = pixels[0];
        advance();
        return 1;
    }
    const std::size_t n = std::min<std::size_t>(count, reg_.ec - col_ + 1u);
    run_.x = std::min<int>(run_.x, col_);
    run_.y = std::min<int>(run_.y, row_);
    runMaxX_ = std::max<int>(runMaxX_, static_cast<int>(col_ + n - 1));
    runMaxY_ = std::max<int>(runMaxY_, row_);
    const bool exchange = reg_.madctl & kExchange;
    const int columns = exchange ? kHeight : kWidth;
    const long at = memoryIndex();
    if (at >= 0) {
        // Columns past the memory's last are dropped, as memoryIndex() drops them.
        const std::size_t inside = std::min<std::size_t>(n, static_cast<std::size_t>(columns - col_));
        const long step = (exchange ? kWidth : 1) * (reg_.madctl & kColumnMirror ? -1 : 1);
        std::uint16_t* to = memory_.data() + at;
        for (std::size_t k = 0; k < inside; ++k) to[static_cast<long>(k) * step] = pixels[k * stride];
    }
    col_ = static_cast<std::uint16_t>(col_ + n);
    if (col_ > reg_.ec) {
        col_ = reg_.sc;
        if (++row_ > reg_.ep || row_ < reg_.sp) row_ = reg_.sp;
    }
    return n;
}

void Ili9342Panel::readStrobe(bool low, Ticks) {
    if (inReset() || pins().level(wiring_.cs)) return;
    if (low) {
        if (!wrLevel_) {
            misuse("RD and WR low together, ignored");
            return;
        }
        driveData(readByte());
    } else if (drivingData_) {
        releaseData();
        ++readIndex_;
    }
}

void Ili9342Panel::command(std::uint8_t code, Ticks when) {
    endRun();
    cmd_ = code;
    param_ = 0;
    pixelFill_ = 0;
    readIndex_ = 0;
    if (recording_) commands_.push_back({when, code, {}});
    if (isExtended(code) && !reg_.extended) {
        misuse("extended command " + hex2(code) + " before the extended command set is enabled, ignored");
        return;
    }
    switch (code) {
        case 0x00:  // no operation
            break;
        case 0x01:  // software reset
            resetController(false);
            changed(when);
            break;
        case 0x10:  // sleep in
        case 0x11:  // sleep out
            awake_ = code == 0x11;
            changed(when);
            break;
        case 0x20:  // inversion off
        case 0x21:  // inversion on
            inverted_ = code == 0x21;
            changed(when);
            break;
        case 0x28:  // display off
        case 0x29:  // display on
            displayOn_ = code == 0x29;
            changed(when);
            break;
        case 0x2C:  // memory write from the window's start
        case 0x2E:  // memory read from the window's start
            col_ = reg_.sc;
            row_ = reg_.sp;
            break;
        case 0x3C:  // memory write continue
        case 0x3E:  // memory read continue
        case 0x2A:  // column address set
        case 0x2B:  // row address set
        case 0x36:  // memory access control
        case 0x3A:  // pixel format
        case 0xC8:  // extended command set enable
        case 0x04:  // identity
        case 0x0A:  // power mode
        case 0x0B:  // memory access control read
        case 0x0C:  // pixel format read
        case 0xD3:  // identity 4
            break;
        default:
            if (!isExtended(code) && !isAcceptedSetting(code))
                misuse("unsupported command " + hex2(code) + ", ignored");
            break;
    }
}

void Ili9342Panel::parameter(std::uint8_t byte, Ticks when) {
    if (recording_ && !commands_.empty()) commands_.back().data.push_back(byte);
    const std::uint32_t index = param_++;
    auto setHalf = [index, byte](std::uint16_t& first, std::uint16_t& last) {
        std::uint16_t& target = index < 2 ? first : last;
        if (index % 2 == 0)
            target = static_cast<std::uint16_t>((target & 0x00FF) | byte << 8);
        else
            target = static_cast<std::uint16_t>((target & 0xFF00) | byte);
    };
    switch (cmd_) {
        case 0x2A:
            if (index < 4) setHalf(reg_.sc, reg_.ec);
            break;
        case 0x2B:
            if (index < 4) setHalf(reg_.sp, reg_.ep);
            break;
        case 0x36:
            if (index == 0) reg_.madctl = byte;
            break;
        case 0x3A:
            if (index == 0) reg_.colmod = byte;
            break;
        case 0xC8:
            // Enabled by the full key; the third byte decides.
            if (index < 3) {
                extendedKeyOk_ = (index == 0 || extendedKeyOk_) && byte == kExtendedKey[index];
                if (index == 2) reg_.extended = extendedKeyOk_;
            }
            break;
        case 0x2C:
        case 0x3C:
            pixelByte(byte, when);
            break;
        default:
            break;
    }
}

void Ili9342Panel::pixelByte(std::uint8_t byte, Ticks when) {
    if (!awake_) misuse("memory write before sleep-out");
    const bool sixteen = (reg_.colmod & 0x07) == 0x05;
    pixelBytes_[pixelFill_++] = byte;
    if (sixteen && pixelFill_ == 2) {
        storePixel(static_cast<std::uint16_t>(pixelBytes_[0] << 8 | pixelBytes_[1]), when);
        pixelFill_ = 0;
    } else if (!sixteen && pixelFill_ == 3) {
        // 18 bits: six bits of each colour in the top of its byte.
        const auto r = static_cast<std::uint16_t>(pixelBytes_[0] >> 3);
        const auto g = static_cast<std::uint16_t>(pixelBytes_[1] >> 2);
        const auto b = static_cast<std::uint16_t>(pixelBytes_[2] >> 3);
        storePixel(static_cast<std::uint16_t>(r << 11 | g << 5 | b), when);
        pixelFill_ = 0;
    }
}

void Ili9342Panel::storePixel(std::uint16_t rgb565, Ticks when) {
    if (!runOpen_) {
        runOpen_ = true;
        run_ = Window{when, when, col_, row_, 1, 1, 0};
        runMaxX_ = col_;
        runMaxY_ = row_;
        changed(when);
    }
    run_.x = std::min<int>(run_.x, col_);
    run_.y = std::min<int>(run_.y, row_);
    runMaxX_ = std::max<int>(runMaxX_, col_);
    runMaxY_ = std::max<int>(runMaxY_, row_);
    run_.end = when;
    ++run_.pixels;
    lastChange_ = when;

    const long at = memoryIndex();
    if (at >= 0) memory_[static_cast<std::size_t>(at)] = rgb565;
    advance();
}

void Ili9342Panel::advance() {
    if (++col_ > reg_.ec || col_ < reg_.sc) {
        col_ = reg_.sc;
        if (++row_ > reg_.ep || row_ < reg_.sp) row_ = reg_.sp;
    }
}

std::uint16_t Ili9342Panel::readPixel() {
    const long at = memoryIndex();
    const std::uint16_t v = at >= 0 ? memory_[static_cast<std::size_t>(at)] : 0;
    advance();
    return v;
}

// Where the memory pointer points in the panel's memory, as memory access control maps the controller's
// columns and rows; -1 outside the memory.
long Ili9342Panel::memoryIndex() const {
    const bool exchange = reg_.madctl & kExchange;
    const int columns = exchange ? kHeight : kWidth;
    const int rows = exchange ? kWidth : kHeight;
    if (col_ >= columns || row_ >= rows) return -1;
    const int c = reg_.madctl & kColumnMirror ? columns - 1 - col_ : col_;
    const int r = reg_.madctl & kRowMirror ? rows - 1 - row_ : row_;
    const int x = exchange ? r : c;
    const int y = exchange ? c : r;
    return static_cast<long>(y) * kWidth + x;
}

std::uint8_t Ili9342Panel::readByte() {
    if (readIndex_ == 0) return 0;  // every read starts with a dummy byte
    const std::uint32_t i = readIndex_ - 1;
    switch (cmd_) {
        case 0x04:
        case 0xD3:
            return i < 3 ? kId[i] : 0;
        case 0x0A:
            return i == 0 ? static_cast<std::uint8_t>((awake_ ? 0x90 : 0) | (displayOn_ ? 0x04 : 0)) : 0;
        case 0x0B:
            return i == 0 ? reg_.madctl : 0;
        case 0x0C:
            return i == 0 ? reg_.colmod : 0;
        case 0x2E:
        case 0x3E: {
            // Each pixel reads as three bytes, red, green and blue, in the top bits.
            if (i % 3 == 0) readPixel_ = readPixel();
            const unsigned part = i % 3;
            if (part == 0) return static_cast<std::uint8_t>((readPixel_ >> 11) << 3);
            if (part == 1) return static_cast<std::uint8_t>(((readPixel_ >> 5) & 0x3F) << 2);
            return static_cast<std::uint8_t>((readPixel_ & 0x1F) << 3);
        }
        default:
            return 0;
    }
}

void Ili9342Panel::endRun() {
    if (!runOpen_) return;
    runOpen_ = false;
    run_.w = runMaxX_ - run_.x + 1;
    run_.h = runMaxY_ - run_.y + 1;
    if (onWindow_) onWindow_(run_);
}

void Ili9342Panel::changed(Ticks when) {
    lastChange_ = when;
    if (onChange_) onChange_(when);
}

std::uint16_t Ili9342Panel::glassPixel(int x, int y) const {
    if (!lit()) return 0;
    return memoryPixel(x, y);
}

std::uint16_t Ili9342Panel::memoryPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return 0;
    // Mounted turned by half a turn; the sub-pixels run blue, green, red.
    std::uint16_t c = memory_[static_cast<std::size_t>(kHeight - 1 - y) * kWidth + (kWidth - 1 - x)];
    if (!(reg_.madctl & kBgr)) c = swapRedBlue(c);
    if (inverted_) c = static_cast<std::uint16_t>(~c);
    return c;
}

std::vector<std::uint8_t> Ili9342Panel::glassRgb() const {
    if (!lit()) return std::vector<std::uint8_t>(static_cast<std::size_t>(kWidth) * kHeight * 3, 0);
    return memoryRgb();
}

std::vector<std::uint8_t> Ili9342Panel::memoryRgb() const {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3, 0);
    std::size_t o = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint16_t c = memoryPixel(x, y);
            const unsigned r = c >> 11, g = (c >> 5) & 0x3F, b = c & 0x1F;
            rgb[o++] = static_cast<std::uint8_t>(r << 3 | r >> 2);
            rgb[o++] = static_cast<std::uint8_t>(g << 2 | g >> 4);
            rgb[o++] = static_cast<std::uint8_t>(b << 3 | b >> 2);
        }
    }
    return rgb;
}

}  // namespace vdev
