// A 320 x 240 TFT panel with an ILI9342 controller on an 8-bit 8080-type bus, built from its connections.
//
// The controller latches the byte on D0..D7 at the rising edge of WR while CS is low; D/C low makes it a
// command, high a parameter or pixel byte. While RD is low (CS low) the controller drives D0..D7 with the
// byte being read. It serves column and row address set, memory write and continue with the window's
// auto-increment, memory read, memory access control (row/column exchange, mirroring, BGR), pixel format
// (16 or 18 bits), sleep in/out, display on/off, inversion on/off, software reset and the identity reads; it
// accepts the extended command set and its power, VCOM, frame-rate, inversion-control and gamma commands.
//
// The glass is mounted turned by half a turn against the controller's memory, and its sub-pixels run blue,
// green, red: a picture written with rows and columns mirrored and the BGR bit set looks upright in true
// colours. The glass is dark without panel power, in reset, asleep, with the display off, or without the
// back-light. Bus misuse is written to the board log once per kind and never stops the board.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "vdev/device.h"
#include "vdev/panel.h"
#include "vmcu/periph/bus8080.h"

namespace vdev {

class Ili9342Panel final : public vmcu::Bus8080Device, public Panel {
  public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    struct Wiring {
        std::array<Pin, 8> data;  // D0 first
        Pin wr, dc, cs, rd, reset;
        Pin backLight;
        bool backLightActiveLow = true;
        Pin power;
        bool powerActiveLow = true;
    };

    // One command with the bytes written after it (its parameters, or the pixel bytes of a memory write).
    struct Command {
        Ticks at = 0;
        std::uint8_t code = 0;
        std::vector<std::uint8_t> data;
    };

    explicit Ili9342Panel(const Wiring& wiring);
    ~Ili9342Panel();
    Ili9342Panel(const Ili9342Panel&) = delete;
    Ili9342Panel& operator=(const Ili9342Panel&) = delete;

    // Connects the panel to its pins and takes their current levels.
    void attach();
    void detach();

    int width() const override { return kWidth; }
    int height() const override { return kHeight; }
    // What a person sees, upright: kWidth x kHeight pixels, row by row, 8-bit R, G, B each.
    std::vector<std::uint8_t> glassRgb() const override;
    // The panel's memory as the glass would show it lit (RGB, 3 bytes a pixel, row by row), whatever the
    // power, the back-light and the display state.
    std::vector<std::uint8_t> memoryRgb() const override;
    // The colour seen at (x, y) as RGB 5-6-5, 0 where the glass is dark.
    std::uint16_t glassPixel(int x, int y) const;
    // The same from the memory, lit or not.
    std::uint16_t memoryPixel(int x, int y) const;
    // True when the glass shows the panel memory (powered, out of reset, awake, display on, back-light on).
    bool lit() const;
    bool displayOn() const { return displayOn_; }
    bool awake() const { return awake_; }

    // Told of every change that may alter what is seen (pixels written, display or back-light switched).
    void onChange(std::function<void(Ticks)> listener) override { onChange_ = std::move(listener); }
    // Told of every memory-write run when it ends (at the next command or when the panel loses power).
    void onWindow(std::function<void(const Window&)> listener) override { onWindow_ = std::move(listener); }
    // Virtual time of the last pixel written or state switched.
    Ticks lastChange() const override { return lastChange_; }

    // The command log for tests, off by default.
    void recordCommands(bool on) { recording_ = on; }
    const std::vector<Command>& commands() const { return commands_; }
    void clearCommands() { commands_.clear(); }

    void pinChanged(Pin pin, bool level, Ticks when) override;
    // Runs of pixels written while a memory write is under way (the first pixel of a run comes pin by pin).
    std::size_t latchWords(const vmcu::Bus8080Run& run) override;

  private:
    struct Registers {
        std::uint16_t sc = 0, ec = kWidth - 1, sp = 0, ep = kHeight - 1;
        std::uint8_t madctl = 0;
        std::uint8_t colmod = 0x66;
        bool extended = false;
    };

    bool powered() const;
    bool inReset() const;
    bool backLightOn() const;
    void powerChanged(Ticks when);
    void resetController(bool clearMemory);
    void writeStrobe(Ticks when);
    void latch(std::uint8_t byte, bool selected, Ticks when);
    void readStrobe(bool low, Ticks when);
    void command(std::uint8_t code, Ticks when);
    void parameter(std::uint8_t byte, Ticks when);
    void pixelByte(std::uint8_t byte, Ticks when);
    void storePixel(std::uint16_t rgb565, Ticks when);
    std::size_t storeRowOfPixels(const std::uint16_t* pixels, std::size_t count, std::size_t stride);
    std::uint8_t readByte();
    std::uint16_t readPixel();
    long memoryIndex() const;
    void advance();
    void endRun();
    void changed(Ticks when);
    void misuse(const std::string& kind);
    std::uint8_t dataLevels() const;
    void driveData(std::uint8_t byte);
    void releaseData();

    Wiring wiring_;
    // The ports the data lines are on, each sampled once per byte, and the port of each line.
    std::array<char, 8> dataPorts_{};
    unsigned dataPortCount_ = 0;
    std::array<std::uint8_t, 8> dataPortOf_{};
    bool attached_ = false;
    bool wasPowered_ = false;
    bool wrLevel_ = true, rdLevel_ = true, resetLevel_ = true;
    bool drivingData_ = false;

    Registers reg_;
    bool awake_ = false, displayOn_ = false, inverted_ = false;
    std::vector<std::uint16_t> memory_;  // physical order: kWidth columns by kHeight rows
    std::uint8_t cmd_ = 0;
    std::uint32_t param_ = 0;
    std::uint16_t col_ = 0, row_ = 0;  // the memory pointer in the controller's address space
    std::array<std::uint8_t, 3> pixelBytes_{};
    unsigned pixelFill_ = 0;
    std::uint32_t readIndex_ = 0;
    std::uint32_t readPixel_ = 0;
    bool extendedKeyOk_ = false;

    bool runOpen_ = false;
    Window run_;
    int runMaxX_ = 0, runMaxY_ = 0;
    Ticks lastChange_ = 0;

    bool recording_ = false;
    std::vector<Command> commands_;
    std::set<std::string> reported_;
    std::function<void(Ticks)> onChange_;
    std::function<void(const Window&)> onWindow_;
};

}  // namespace vdev
