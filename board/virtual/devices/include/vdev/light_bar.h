// The light bar at the other end of the remote's 433 MHz link: eighteen lamps round its outline that run the
// flash pattern of the mode its last frame named, in day or night brightness, until a frame switches it off.
// It sits on the vehicle, not on the remote: it keeps its mode while the remote restarts or is off, so its
// state lives in memory shared by the board process and every boot.
//
// What it makes of a frame: a mode code (1 to 16) starts that mode's pattern, from its beginning, at the
// frame's end (the repeats of one transmission do not restart it); "LIGHTBAR turned off" (17), "Please turn
// on light bar" (18) and power-off (170) put it out; other codes change nothing. Frames sent while the
// transmitter had no supply never reach it.
#pragma once
#include <array>
#include <cstdint>

#include "vdev/device.h"
#include "vdev/rf_decoder.h"
#include "vdev/shared_memory.h"

namespace vdev {

class LightBar {
  public:
    static constexpr int kLamps = 18;
    // The bar's outline and its lamps, drawn as the remote's screen draws it (pixels, top left of the outline
    // at 0, 0): lamp 0 in the middle of the left end, then anticlockwise round the bottom, up the right end
    // and back along the top.
    static constexpr int kWidth = 206, kHeight = 86;
    struct Shape {
        int x, y, w, h;
    };
    static const std::array<Shape, kLamps>& shapes();
    // The pause between two cycles of a pattern, as on the remote's screen.
    static constexpr Ticks kCyclePause = 20 * kTicksPerMs;
    // Frames of one transmission follow each other closer than this.
    static constexpr Ticks kRepeatGap = 200 * kTicksPerMs;

    LightBar();

    // A frame its receiver decoded.
    void receive(const RfFrame& frame);
    bool on() const { return state().on; }
    bool night() const { return state().night; }
    // The code byte of the frame that started the mode running, brightness bit and all.
    std::uint8_t modeByte() const { return state().modeByte; }
    // The lamps lit at virtual time `now` (bit i: lamp i).
    std::uint32_t lit(Ticks now) const;

    // The lamps of mode `code` (1 to 16) lit `since` after its pattern started; cycles repeat after
    // kCyclePause, the lamps of a cycle's end staying lit through it. 0 for other codes.
    static std::uint32_t pattern(std::uint8_t code, Ticks since);

  private:
    struct State {
        bool on;
        bool night;
        std::uint8_t code;
        std::uint8_t modeByte;
        std::uint8_t lastByte;  // the code byte of the last frame heard
        Ticks started;          // when the pattern began
        Ticks lastFrame;        // when the last frame heard ended
    };
    const State& state() const { return memory_.as<State>(); }
    SharedMemory memory_;
};

}  // namespace vdev
