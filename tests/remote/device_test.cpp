// The remote's board devices on their own: the light bar's decoding of the on-off keying, the buzzer's tone
// detection, the pulse data the carrier leaves, and the analogue front end.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vdev/analog_front_end.h"
#include "vdev/rf_decoder.h"
#include "vdev/ook_link.h"
#include "vdev/tone_detector.h"

using namespace vmcu;
using namespace vdev;

namespace {

constexpr Ticks kUs = kTicksPerUs;

// A waveform as (level, duration) steps, fed to the decoder from t = 0 on.
struct Wave {
    std::vector<std::pair<bool, Ticks>> steps;
    Wave& low(Ticks d) { return add(false, d); }
    Wave& high(Ticks d) { return add(true, d); }
    Wave& add(bool l, Ticks d) {
        steps.emplace_back(l, d);
        return *this;
    }
    // One frame: sync, 32 bits of (pulse, rest) microseconds, trailing pulse start.
    Wave& frame(std::array<std::uint8_t, 4> b, Ticks zero = 500 * kUs, Ticks one = 1000 * kUs) {
        low(11500 * kUs);
        for (int k = 0; k < 32; ++k) {
            bool bit = (b[static_cast<unsigned>(k / 8)] >> (k % 8)) & 1;
            high(bit ? one : zero).low(1500 * kUs - (bit ? one : zero));
        }
        return high(1000 * kUs);
    }
};

std::vector<RfFrame> decode(const Wave& w) {
    std::vector<RfFrame> out;
    RfDecoder d([&](const RfFrame& f) { out.push_back(f); });
    Ticks t = 0;
    d.edge(true, t, true);
    for (auto [level, dur] : w.steps) {
        d.edge(level, t, true);
        t += dur;
    }
    d.edge(false, t, true);
    return out;
}

TEST(RfDecoder, DecodesFramesFromTheirPulseLengths) {
    Wave w;
    w.frame({0x0F, 0x00, 0x00, 0x85}).frame({0xA5, 0x5A, 0xFF, 0xAA});
    auto frames = decode(w);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].hex(), "0F000085");
    EXPECT_EQ(frames[0].code(), 5);
    EXPECT_TRUE(frames[0].night());
    EXPECT_EQ(frames[0].start, 11500 * kUs);
    EXPECT_EQ(frames[1].hex(), "A55AFFAA");
    EXPECT_EQ(frames[1].code(), 170);
    EXPECT_FALSE(frames[1].night());
    EXPECT_EQ(frames[1].identity(), 0xA55AFFu);
}

TEST(RfDecoder, ToleratesPulseJitterWithinAQuarterSlot) {
    Wave w;
    w.frame({1, 2, 3, 4}, 400 * kUs, 1100 * kUs);
    auto frames = decode(w);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].hex(), "01020304");
}

TEST(RfDecoder, DropsFramesWithoutSyncOrWithBrokenTiming) {
    Wave shortSync;
    shortSync.low(5000 * kUs).high(500 * kUs).low(1000 * kUs);
    EXPECT_TRUE(decode(shortSync).empty());

    Wave longPulse;
    longPulse.frame({1, 2, 3, 4});
    longPulse.steps[10].second = 3000 * kUs;  // one data pulse far too long
    EXPECT_TRUE(decode(longPulse).empty());

    Wave truncated;
    truncated.frame({1, 2, 3, 4});
    truncated.steps.resize(40);  // stops in the middle of the bits
    truncated.low(20000 * kUs);
    EXPECT_TRUE(decode(truncated).empty());
}

// A frame's line: when it was complete (its time in the board log) and its first bit, the bytes, the code
// with what the receiver makes of it, and day or night only where bit 7 means that.
TEST(RfFrame, JsonLineAndLogLineCarryTimeBytesCodeAndWhatItMeans) {
    const struct {
        std::uint8_t byte;
        vdev::RfCodeMeaning meaning;
        const char* json;
        const char* log;
    } cases[] = {
        {0x85,
         {4, "Left/Right."},
         "\"code\":5,\"mode\":4,\"name\":\"Left/Right.\",\"night\":true,\"powered\":true}",
         "rf frame 0F000085 from 0F0000: MODE 4: Left/Right. (code 5) by night"},
        {0x05,
         {},
         "\"code\":5,\"night\":false,\"powered\":true}",
         "rf frame 0F000005 from 0F0000: code 5 by day"},
        {0x10,
         {15, "SOS!"},
         "\"code\":16,\"mode\":15,\"name\":\"SOS!\",\"powered\":true}",
         "rf frame 0F000010 from 0F0000: MODE 15: SOS! (code 16)"},
        {0x55,
         {0, "power-on"},
         "\"code\":85,\"name\":\"power-on\",\"powered\":true}",
         "rf frame 0F000055 from 0F0000: power-on (code 85)"},
        {0xAA,
         {0, "power-off"},
         "\"code\":170,\"name\":\"power-off\",\"powered\":true}",
         "rf frame 0F0000AA from 0F0000: power-off (code 170)"},
    };
    for (const auto& c : cases) {
        RfFrame f;
        f.start = seconds(1.5);
        f.end = seconds(1.548);
        f.bytes = {0x0F, 0x00, 0x00, c.byte};
        f.powered = true;
        EXPECT_EQ(f.json(c.meaning), std::string("{\"t\":1.548000,\"start\":1.500000,\"bytes\":\"0F0000") +
                                         f.hex().substr(6) + "\",\"id\":\"0F0000\"," + c.json);
        EXPECT_EQ(f.logLine(c.meaning), c.log);
    }
}

TEST(ToneDetector, HearsA1kHzToneFromItsEdgesAndItsEnd) {
    std::vector<Tone> started, ended;
    ToneDetector d(
        {[&](const Tone& t) { started.push_back(t); }, [&](const Tone& t) { ended.push_back(t); }});
    const Ticks period = 1000 * kUs;
    for (int i = 0; i < 100; ++i) {
        d.edge(true, 10 * kTicksPerMs + i * period);
        d.edge(false, 10 * kTicksPerMs + i * period + period / 2);
    }
    ASSERT_EQ(started.size(), 1u);
    EXPECT_DOUBLE_EQ(started[0].hz, 1000.0);
    EXPECT_EQ(started[0].start, 10 * kTicksPerMs);
    EXPECT_TRUE(d.sounding());
    EXPECT_EQ(d.silenceDeadline(), 10 * kTicksPerMs + 99 * period + 3 * period);
    d.silence(d.silenceDeadline());
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].end - ended[0].start, 100 * period);
    EXPECT_FALSE(d.sounding());
}

TEST(ToneDetector, ASingleEdgeIsNoTone) {
    int started = 0;
    ToneDetector d({[&](const Tone&) { ++started; }, {}});
    d.edge(true, 0);
    d.edge(false, 100);
    d.edge(true, seconds(1));  // far too slow for a tone
    EXPECT_EQ(started, 0);
}

TEST(OokPulses, OnePackagePerBurstInMicroseconds) {
    OokPulseRecorder r;
    r.edge(false, 0);
    r.edge(true, 1000 * kUs);
    r.edge(false, 1500 * kUs);
    r.edge(true, 2500 * kUs);
    r.edge(false, 3500 * kUs);
    EXPECT_EQ(r.flush(3600 * kUs), "");  // still within the burst
    EXPECT_EQ(r.flush(r.quietDeadline()), ";ook 2 pulses\n500 1000\n1000 20000\n;end\n");
    EXPECT_EQ(r.flush(seconds(10), true), "");
}

TEST(OokPulses, ACarrierLeftOnEndsThePackageAtTheGap) {
    OokPulseRecorder r;
    r.edge(true, 0);
    EXPECT_EQ(r.flush(seconds(1)), ";ook 1 pulses\n20000 20000\n;end\n");
}

TEST(AnalogFrontEnd, NtcAndDividerGiveThePinVoltage) {
    const NtcDivider ntc{10000, 3950, 10000, 3.3};
    EXPECT_NEAR(ntc.pinVolts(25), 1.65, 1e-9);
    EXPECT_LT(ntc.pinVolts(60), ntc.pinVolts(0));  // the NTC's resistance falls as it warms
    EXPECT_NEAR(Divider{1.274}.pinVolts(4.0) * 1.274, 4.0, 1e-9);
}

}  // namespace
