#include "vdev/light_bar.h"

#include <vector>

namespace vdev {

namespace {

constexpr std::uint32_t kAll = 0x3FFFF;

// One step of a mode's pattern, in milliseconds. A flash lights its lamps for `on`, then puts them out and
// keeps them dark for `off`; with `off` 0 they stay lit to the cycle's end. A run lights `total` lamps one
// after the other round the outline, one every `delay`, from `start` (anticlockwise: to higher numbers).
struct Step {
    bool run;
    std::uint32_t mask;
    int on, off;
    int start, total, delay;
    bool clockwise;

    int length() const { return run ? total * delay : on + off; }
};

constexpr Step flash(std::uint32_t mask, int on, int off) {
    return {false, mask, on, off, 0, 0, 0, false};
}
constexpr Step run(int start, bool clockwise, int total, int delay) {
    return {true, 0, 0, 0, start, total, delay, clockwise};
}

// The patterns of codes 1 to 16.
const std::vector<Step>& program(std::uint8_t code) {
    static const std::vector<Step> none;
    static const std::vector<std::vector<Step>> programs = {
        {flash(kAll, 200, 200)},                                                     // 1 single flash
        {flash(kAll, 200, 200)},                                                     // 2 as 1
        {flash(kAll, 200, 200), flash(kAll, 200, 1000)},                             // 3 double
        {flash(kAll, 200, 200), flash(kAll, 200, 200), flash(kAll, 200, 500)},       // 4 triple
        {flash(0x3C01F, 200, 200), flash(0x03FE0, 200, 200)},                        // 5 left, right
        {run(0, false, 18, 300)},                                                    // 6
        {run(0, true, 18, 300)},                                                     // 7
        {run(0, false, 18, 200)},                                                    // 8
        {run(0, true, 18, 200)},                                                     // 9
        {flash(0x00001, 200, 10), flash(0x20000, 200, 10), flash(0x1F800, 100, 10),  // 10 clockwise
         flash(0x00400, 200, 10), flash(0x00200, 200, 10), flash(0x00100, 200, 10), flash(0x000FC, 100, 10),
         flash(0x00002, 200, 10)},
        {flash(kAll, 200, 0)},     // 11 cruise 1
        {flash(0x20703, 200, 0)},  // 12 cruise 2
        {flash(0x00030, 200, 0), flash(0x00078, 200, 0), flash(0x000FC, 200, 0), flash(0x001FE, 200, 0),
         flash(0x00201, 200, 0)},  // 13 centre arrow
        {run(9, true, 10, 200)},   // 14 left arrow
        {run(0, false, 10, 200)},  // 15 right arrow
        {flash(kAll, 200, 200), flash(kAll, 200, 200), flash(kAll, 200, 500),
         flash(kAll, 400, 200),  // 16 SOS
         flash(kAll, 400, 200), flash(kAll, 400, 500), flash(kAll, 200, 200), flash(kAll, 200, 200),
         flash(kAll, 200, 2000)},
    };
    return code >= 1 && code <= programs.size() ? programs[code - 1] : none;
}

}  // namespace

const std::array<LightBar::Shape, LightBar::kLamps>& LightBar::shapes() {
    // The screen's lamp positions, less the outline's top left corner (58, 76) there.
    static const std::array<Shape, kLamps> s = {{
        {0, 26, 10, 34},
        {0, 62, 30, 24},
        {32, 76, 22, 10},
        {56, 76, 22, 10},
        {80, 76, 22, 10},
        {104, 76, 22, 10},
        {128, 76, 22, 10},
        {152, 76, 22, 10},
        {176, 62, 30, 24},
        {196, 26, 10, 34},
        {176, 0, 30, 24},
        {152, 0, 22, 10},
        {128, 0, 22, 10},
        {104, 0, 22, 10},
        {80, 0, 22, 10},
        {56, 0, 22, 10},
        {32, 0, 22, 10},
        {0, 0, 30, 24},
    }};
    return s;
}

LightBar::LightBar() : memory_(SharedMemory::anonymous(sizeof(State))) {
    memory_.as<State>() = State{false, false, 0, 0, 0, 0, 0};
}

void LightBar::receive(const RfFrame& frame) {
    if (!frame.powered) return;
    State& s = memory_.as<State>();
    const std::uint8_t code = frame.code();
    const bool repeat = frame.bytes[3] == s.lastByte && frame.end - s.lastFrame < kRepeatGap;
    s.lastByte = frame.bytes[3];
    s.lastFrame = frame.end;
    if (code == 17 || code == 18 || code == 170) {
        s.on = false;
        return;
    }
    if (code < 1 || code > 16 || (repeat && s.on)) return;
    s.on = true;
    s.code = code;
    s.modeByte = frame.bytes[3];
    s.night = frame.night();
    s.started = frame.end;
}

std::uint32_t LightBar::lit(Ticks now) const {
    const State& s = state();
    return s.on && now >= s.started ? pattern(s.code, now - s.started) : 0;
}

std::uint32_t LightBar::pattern(std::uint8_t code, Ticks since) {
    const std::vector<Step>& steps = program(code);
    if (steps.empty()) return 0;
    Ticks cycle = 0;
    for (const Step& step : steps) cycle += step.length() * kTicksPerMs;
    const Ticks at = since % (cycle + kCyclePause);  // the end of a cycle holds through the pause
    std::uint32_t lit = 0;
    Ticks begin = 0;
    for (const Step& step : steps) {
        if (at < begin) break;
        if (step.run) {
            int lamp = step.start;
            for (int k = 0; k < step.total; ++k) {
                if (at >= begin + static_cast<Ticks>(k) * step.delay * kTicksPerMs) lit |= 1u << lamp;
                lamp = step.clockwise ? (lamp + kLamps - 1) % kLamps : (lamp + 1) % kLamps;
            }
        } else {
            lit |= step.mask;
            if (step.off > 0 && at >= begin + static_cast<Ticks>(step.on) * kTicksPerMs) lit &= ~step.mask;
        }
        begin += static_cast<Ticks>(step.length()) * kTicksPerMs;
    }
    return lit;
}

}  // namespace vdev
