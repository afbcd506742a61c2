// GPIO registers and pin levels: reset state, drivers, pulls, devices, watchers, locking.
#include <tuple>

#include "periph_fixture.h"
#include "vmcu/reg.h"

namespace periph_test {
namespace {

using vmcu::DeviceDrive;
using vmcu::Pin;
using vmcu::pins;

class GpioTest : public BoardTest {};

TEST_F(GpioTest, ResetStateKeepsTheDebugPinsOnTheirAlternateFunction) {
    // MODER, OSPEEDR and PUPDR hold two bits per pin. The top byte 0xA8 is 10 10 10 00, alternate
    // function on PA15, PA14 and PA13; in PUPDR 0x64 is 01 10 01 00, so PA15 and PA13 are pulled
    // up and PA14 down.
    EXPECT_EQ(GPIOA->MODER, 0xA8000000u);
    EXPECT_EQ(GPIOA->OSPEEDR, 0x0C000000u);
    EXPECT_EQ(GPIOA->PUPDR, 0x64000000u);
    // The same layout puts PB4 in bits 9:8 and PB3 in bits 7:6: both are on their alternate
    // function, and only PB4 has a pull-up.
    EXPECT_EQ(GPIOB->MODER, 0x00000280u);
    EXPECT_EQ(GPIOB->OSPEEDR, 0x000000C0u);
    EXPECT_EQ(GPIOB->PUPDR, 0x00000100u);
    EXPECT_EQ(GPIOC->MODER, 0u);
    // JTDI (PA15) and NJTRST (PB4) are pulled up, SWCLK (PA14) down; nothing drives them.
    EXPECT_EQ(GPIOA->IDR, 1u << 15 | 1u << 13);
    EXPECT_EQ(GPIOB->IDR, 1u << 4);
    EXPECT_FALSE(pins().mcuDrives({'A', 15}));
    EXPECT_TRUE(pins().floating({'C', 9}));
}

// One pin set-up with the result it must give. The field odr is the output latch, which is written
// in input modes too, and mcuDrives tells whether the chip itself holds the line, as opposed to a
// pull or a device.
struct LevelCase {
    const char* name;
    Mode mode;
    bool openDrain;
    Pull pull;
    bool odr;
    DeviceDrive device;
    bool level;
    bool mcuDrives;
};
void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << c.name;
}

class PinLevel : public GpioTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(PinLevel, ResolvesDriversPullsAndDevices) {
    const LevelCase& c = GetParam();
    const Pin pin{'B', 8};
    configurePin(GPIOB, 8, c.mode, c.openDrain, c.pull);
    // The upper half of BSRR resets: bit 24 is 8 + 16, so it clears the latch of pin 8.
    GPIOB->BSRR = c.odr ? 1u << 8 : 1u << 24;
    pins().drive(pin, c.device);
    EXPECT_EQ(pins().level(pin), c.level);
    EXPECT_EQ(pins().mcuDrives(pin), c.mcuDrives);
    // IDR must follow the resolved level except in analog mode, where the input is cut off and
    // reads 0.
    EXPECT_EQ(((GPIOB->IDR >> 8) & 1u) != 0, c.level && c.mode != Mode::Analog);
}

// The rows fix an order of strength: a driver beats a weak device, which stands for an external
// resistor, and that beats the internal pull. An open-drain pin with its latch at 1 does not
// drive, so mcuDrives is false and the pull or device decides. When the chip drives high against a
// device driving low, the line reads low while mcuDrives stays true.
INSTANTIATE_TEST_SUITE_P(
    Table, PinLevel,
    ::testing::Values(
        LevelCase{"FloatingInputReadsLow", Mode::In, false, Pull::None, false, DeviceDrive::None, false,
                  false},
        LevelCase{"PullUp", Mode::In, false, Pull::Up, false, DeviceDrive::None, true, false},
        LevelCase{"PullDown", Mode::In, false, Pull::Down, false, DeviceDrive::None, false, false},
        LevelCase{"DeviceBeatsPullUp", Mode::In, false, Pull::Up, false, DeviceDrive::Low, false, false},
        LevelCase{"ExternalResistorBeatsPullDown", Mode::In, false, Pull::Down, false, DeviceDrive::WeakHigh,
                  true, false},
        LevelCase{"DeviceDrivesFloatingInput", Mode::In, false, Pull::None, false, DeviceDrive::High, true,
                  false},
        LevelCase{"PushPullHigh", Mode::Out, false, Pull::None, true, DeviceDrive::None, true, true},
        LevelCase{"PushPullLow", Mode::Out, false, Pull::Up, false, DeviceDrive::None, false, true},
        LevelCase{"PushPullBeatsWeakDevice", Mode::Out, false, Pull::None, true, DeviceDrive::WeakLow, true,
                  true},
        LevelCase{"OpenDrainReleasedFloats", Mode::Out, true, Pull::None, true, DeviceDrive::None, false,
                  false},
        LevelCase{"OpenDrainReleasedPulledUp", Mode::Out, true, Pull::Up, true, DeviceDrive::None, true,
                  false},
        LevelCase{"OpenDrainReleasedExternalPullUp", Mode::Out, true, Pull::None, true, DeviceDrive::WeakHigh,
                  true, false},
        LevelCase{"OpenDrainLow", Mode::Out, true, Pull::Up, false, DeviceDrive::None, false, true},
        LevelCase{"OpenDrainWiredAnd", Mode::Out, true, Pull::Up, true, DeviceDrive::Low, false, false},
        LevelCase{"AnalogHasNoPull", Mode::Analog, false, Pull::Up, true, DeviceDrive::None, false, false},
        LevelCase{"AlternateWithoutPeripheral", Mode::Af, false, Pull::Up, false, DeviceDrive::None, true,
                  false},
        LevelCase{"ShortReadsLow", Mode::Out, false, Pull::None, true, DeviceDrive::Low, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GpioTest, ShortBetweenDriversIsLogged) {
    configurePin(GPIOB, 8, Mode::Out);
    GPIOB->BSRR = 1u << 8;
    pins().drive({'B', 8}, DeviceDrive::Low);
    EXPECT_TRUE(logged("PB8: drivers fight"));
}

TEST_F(GpioTest, WatchersHearEachChangeOnceAtTheTimeOfTheWrite) {
    configurePin(GPIOB, 8, Mode::Out);
    std::vector<std::pair<bool, vmcu::Ticks>> seen;
    // The watcher is added after the pin is configured, so what it records comes from the writes
    // below.
    auto watch = pins().watch({'B', 8}, [&](bool level, vmcu::Ticks t) { seen.emplace_back(level, t); });
    vmcu::BitRef bit(GPIOB->ODR, 8);
    bit = 1;
    // The time is taken before the next register access, so it must equal the tick handed to the
    // watcher for this write.
    const vmcu::Ticks first = vmcu::now();
    bit = 1;  // no change, no notification
    GPIOB->BSRR = 1u << 24;
    const vmcu::Ticks second = vmcu::now();
    GPIOB->ODR = 0;  // still low
    vmcu::BitRef(GPIOB->BSRR, 8) = 1;
    const vmcu::Ticks third = vmcu::now();
    // Five writes, three changes: the repeated 1 and the ODR write of 0 on a line already low must
    // add no entry.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(true, first));
    EXPECT_EQ(seen[1], std::make_pair(false, second));
    EXPECT_EQ(seen[2], std::make_pair(true, third));
    EXPECT_EQ(GPIOB->ODR, 1u << 8);
}

TEST_F(GpioTest, BsrrSetWinsOverReset) {
    configurePin(GPIOC, 13, Mode::Out);
    // Asks for set (bit 13) and reset (bit 29) of the same pin in a single write; the set half
    // takes priority.
    GPIOC->BSRR = 1u << 13 | 1u << (13 + 16);
    EXPECT_TRUE(pins().level({'C', 13}));
    EXPECT_EQ(GPIOC->BSRR, 0u);  // write-only
}

TEST_F(GpioTest, ReleasedLineFloatsUntilSomethingPullsIt) {
    configurePin(GPIOA, 15, Mode::Out, false, Pull::Up);
    GPIOA->BSRR = 1u << (15 + 16);
    ASSERT_FALSE(pins().level({'A', 15}));
    // Switching to input removes the driver and the new Pull::None removes the pull-up, so nothing
    // holds the line. It still reads low, just as when it was driven low, and only floating()
    // tells the two states apart.
    configurePin(GPIOA, 15, Mode::In, true, Pull::None);  // the power latch released
    EXPECT_FALSE(pins().level({'A', 15}));
    EXPECT_TRUE(pins().floating({'A', 15}));
    std::vector<bool> seen;
    auto watch = pins().watch({'A', 15}, [&](bool level, vmcu::Ticks) { seen.push_back(level); });
    pins().drive({'A', 15}, DeviceDrive::WeakHigh);
    // A single entry shows that adding the watcher does not report the present level; just the
    // rise caused by the weak pull-up is heard.
    EXPECT_EQ(seen, std::vector<bool>{true});
}

TEST_F(GpioTest, DevicesSharingALineCombine) {
    const Pin line{'B', 10};
    // Only the addresses of these two objects matter: they tell the devices on the line apart, so
    // that each can change or withdraw its own drive without touching the other's.
    const int key = 0, charger = 0;
    pins().drive(line, DeviceDrive::WeakLow, &key);
    pins().drive(line, DeviceDrive::High, &charger);
    EXPECT_TRUE(pins().level(line));
    pins().drive(line, DeviceDrive::None, &charger);
    // With the strong high withdrawn, the weak low of the other device takes effect again, so the
    // line is low but not floating.
    EXPECT_FALSE(pins().level(line));
    EXPECT_FALSE(pins().floating(line));
    pins().drive(line, DeviceDrive::None, &key);
    EXPECT_TRUE(pins().floating(line));
}

TEST_F(GpioTest, LockFreezesTheConfigurationUntilReset) {
    configurePin(GPIOC, 7, Mode::Out);
    // The lock key is three writes with bit 16 set, clear and set again, while the pin bits stay
    // the same; here they select pin 7 alone.
    GPIOC->LCKR = 1u << 16 | 1u << 7;
    GPIOC->LCKR = 1u << 7;
    GPIOC->LCKR = 1u << 16 | 1u << 7;
    EXPECT_EQ(GPIOC->LCKR, 1u << 16 | 1u << 7);
    configurePin(GPIOC, 7, Mode::In, true, Pull::Up);
    configurePin(GPIOC, 8, Mode::Out);
    // Pin 7 has its fields at bits 15:14. They must still show output (1) and no pull (0),
    // although the call above asked for an input with pull-up.
    EXPECT_EQ((GPIOC->MODER >> 14) & 3u, 1u);
    EXPECT_EQ((GPIOC->PUPDR >> 14) & 3u, 0u);
    EXPECT_EQ((GPIOC->MODER >> 16) & 3u, 1u);  // unlocked pins still change
    // The lock cannot be undone by register writes; a power-up clears it together with the
    // configuration.
    vmcu::mcu().powerUp({});
    EXPECT_EQ(GPIOC->LCKR, 0u);
    EXPECT_EQ(GPIOC->MODER, 0u);
}

TEST_F(GpioTest, BrokenLockSequenceLocksNothing) {
    GPIOC->LCKR = 1u << 16 | 1u << 7;
    GPIOC->LCKR = 1u << 16 | 1u << 7;  // LCKK should have been 0 here
    GPIOC->LCKR = 1u << 16 | 1u << 7;
    // Reconfiguring is the real proof that no lock took hold: pin 7 must change from its reset
    // mode to output, besides LCKK reading 0.
    configurePin(GPIOC, 7, Mode::Out);
    EXPECT_EQ((GPIOC->LCKR >> 16) & 1u, 0u);
    EXPECT_EQ((GPIOC->MODER >> 14) & 3u, 1u);
}

TEST_F(GpioTest, PinNames) {
    EXPECT_EQ(Pin::parse("PB8"), (Pin{'B', 8}));
    EXPECT_EQ(Pin::parse("pc13"), (Pin{'C', 13}));
    EXPECT_EQ(Pin::parse("PB8")->name(), "PB8");
    // Each name breaks a different rule: a pin above 15, a port that is not accepted, no leading
    // P, no number, a leading zero, a letter for the number, and nothing at all. Lower case is
    // accepted, as pc13 shows, but name() gives capitals.
    for (const char* bad : {"PB16", "PE1", "B8", "PB", "PB08", "PBx", ""})
        EXPECT_FALSE(Pin::parse(bad)) << bad;
}

}  // namespace
}  // namespace periph_test
