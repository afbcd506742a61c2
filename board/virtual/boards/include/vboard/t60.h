// The T60 remote control's board, as its schematic wires it: power circuit with its power key, 3 x 3 key
// matrix, key back-light, SOS lamp and LCD back-light, buzzer, 433 MHz transmitter with the light bar's
// receiver, battery and NTC inputs, and the NOR flash and FRAM on SPI1. The wiring below and the part list of
// the board are the only places that say which part sits on which pin; the runner and the tests drive and
// read the very same object, and tests take the pins from here.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "vboard/board.h"
#include "vboard/lcd_outputs.h"
#include "vboard/output_file.h"
#include "vdev/analog_front_end.h"
#include "vdev/buzzer.h"
#include "vdev/fram.h"
#include "vdev/ili9342.h"
#include "vdev/key_matrix.h"
#include "vdev/led.h"
#include "vdev/light_bar.h"
#include "vdev/nor_flash.h"
#include "vdev/ook_link.h"
#include "vdev/power_circuit.h"
#include "vdev/pull_up.h"
#include "vdev/spi_socket.h"
#include "vmcu/event.h"
#include "vmcu/periph/analog.h"

namespace vboard::t60 {

using vmcu::Pin;

// Power: the power key (also read by the MCU), the MCU's supply latch and the charger's status line.
inline constexpr vdev::PowerCircuit::Wiring kPower{{'B', 10}, {'A', 15}, {'A', 8}};
// Key matrix: rows driven by the MCU, columns read with its pull-ups.
inline const std::vector<Pin> kKeyRows{{'B', 0}, {'B', 1}, {'B', 2}};
inline const std::vector<Pin> kKeyColumns{{'C', 13}, {'C', 14}, {'C', 15}};
// Lamps, each between the supply and its active-low lines.
inline const std::vector<Pin> kKeyBackLight{{'B', 12}};
inline const std::vector<Pin> kSosLamp{{'C', 7}, {'C', 8}};
inline constexpr Pin kLcdBackLight{'B', 13};
// The LCD panel on its 8-bit 8080 bus, with its back-light (above) and its supply switch, both on while low;
// a pull-up keeps the switch off while the MCU's pin floats.
inline constexpr vdev::Ili9342Panel::Wiring kLcd{{Pin{'B', 14}, Pin{'C', 6}, Pin{'C', 11}, Pin{'C', 12},
                                                  Pin{'A', 2}, Pin{'A', 3}, Pin{'A', 4}, Pin{'A', 5}},
                                                 /*wr=*/{'D', 2},
                                                 /*dc=*/{'C', 3},
                                                 /*cs=*/{'C', 4},
                                                 /*rd=*/{'C', 5},
                                                 /*reset=*/{'C', 10},
                                                 kLcdBackLight,
                                                 true,
                                                 /*power=*/{'B', 15},
                                                 true};
inline constexpr Pin kBuzzer{'C', 9};
// The 433 MHz module: supply switch (on while low) and modulation input.
inline constexpr Pin kRfSupply{'B', 9};
inline constexpr Pin kRfModulation{'B', 8};
// Analogue inputs: the battery through its divider (the firmware multiplies the pin voltage by 1.274) on
// ADC1_IN10, and a 10 kOhm NTC (B 3950) to ground with 10 kOhm to the 3.3 V reference on ADC1_IN12.
inline constexpr Pin kBatteryInput{'C', 0};
inline constexpr vdev::Divider kBatteryDivider{1.274};
inline constexpr Pin kNtcInput{'C', 2};
inline constexpr vdev::NtcDivider kNtc{10000, 3950, 10000, 3.3};
// The memories on SPI1, each with a pull-up on its chip select.
inline constexpr unsigned kMemoryBus = 1;
inline constexpr Pin kFramSelect{'B', 6};
inline constexpr Pin kNorSelect{'B', 7};

// The keys as the scenario names them: the matrix keys in row order, then the power key.
enum class Key { Sos, Cruise, Diy1, Day, Next, Diy2, Back, Night, Diy3, Power };
inline constexpr int kKeyCount = 10;
const char* keyName(Key key);
// What the light bar makes of a frame's code: a mode with the number and the description the remote's screen
// gives it ("MODE 10: Cruise1." for code 11), or the name of another code (nothing for a code it does not
// know).
vdev::RfCodeMeaning codeMeaning(std::uint8_t code);
std::optional<Key> parseKey(const std::string& name);  // case-insensitive

// Where in a NOR flash operation a supply cut falls: as it is about to begin (it never starts), halfway
// through (its region is left torn), or the moment it has completed.
enum class CutPhase { Before, During, After };
const char* cutPhaseName(CutPhase phase);

class Board final : public vboard::Board {
  public:
    Board();
    ~Board() override;

    // Inputs, as a user handles the unit. They may be set at any time, between boots too.
    void setKey(Key key, bool pressed);
    bool keyPressed(Key key) const;
    void setCharger(bool connected) { power.setCharger(connected); }
    // The battery put in or taken out: the MCU and the memories lose their supply.
    void setBatteryIn(bool in);
    void setBatteryMillivolts(double millivolts) { battery.set(millivolts); }
    // The air around the unit: the NTC and the chip's own sensor.
    void setTemperature(double celsius);
    // The battery drops out for a moment at the `operation`th erase, program or status write of the NOR flash
    // (counted from 1 over the run): the MCU and both memories lose their supply at `phase` of it, and the
    // supply is back at once, so the unit starts again as its power key or charger let it. 0: no cut.
    void cutSupplyAt(std::uint32_t operation, CutPhase phase);
    // Writes what the glass shows now, and the panel's memory when `memory` names a file, as PNG pictures;
    // one that cannot be written is reported and fails the run.
    void screenshot(const std::string& glass, const std::string& memory = {});

    std::string prepare() override;
    bool externalPower() const override { return power.externalPower(); }
    std::string defaultScenario() const override { return "0 press POWER\n1 release POWER\n"; }
    std::string defaultScenarioHelp() const override { return "the power key is held for the first second"; }
    const FrontPanel* frontPanel() const override { return &frontPanel_; }

    // The parts on the board, one a line with their wiring, in the order they go live at each boot (they let
    // go in the reverse order).
    vdev::PowerCircuit& power = part<vdev::PowerCircuit>(kPower);
    vdev::KeyMatrix& keys = part<vdev::KeyMatrix>(kKeyRows, kKeyColumns);
    vdev::Led& keyBackLight = part<vdev::Led>("key back-light", kKeyBackLight);
    vdev::Led& sosLamp = part<vdev::Led>("SOS lamp", kSosLamp);
    vdev::Led& lcdBackLight = part<vdev::Led>("LCD back-light", std::vector<Pin>{kLcdBackLight});
    vdev::PullUp& lcdSupplyPullUp = part<vdev::PullUp>(kLcd.power);
    // The picture outputs follow the panel; listed before it, they still take its last window when it lets
    // go.
    Hookup& lcdPictures = part<Hookup>([this] { lcdOutputs_.attach(lcd); }, [this] { lcdOutputs_.detach(); });
    vdev::Ili9342Panel& lcd = part<vdev::Ili9342Panel>(kLcd);
    vdev::Buzzer& buzzer = part<vdev::Buzzer>(kBuzzer);
    vdev::OokLink& rf = part<vdev::OokLink>(kRfSupply, kRfModulation);
    // In memory only until prepare() opens the images the options name.
    vdev::SpiSocket<vdev::NorFlash>& nor =
        part<vdev::SpiSocket<vdev::NorFlash>>(kMemoryBus, kNorSelect, inMemoryNor());
    vdev::SpiSocket<vdev::Fram>& fram =
        part<vdev::SpiSocket<vdev::Fram>>(kMemoryBus, kFramSelect, inMemoryFram());
    Hookup& supplyCuts = part<Hookup>([this] { watchNorOperations(); }, [this] { cutEvent_.cancel(); });
    // The battery in millivolts and the NTC in degrees Celsius, each through its divider to its input.
    vdev::AnalogSource& battery = part<vdev::AnalogSource>(kBatteryInput, batteryPinVolts, 4000);
    vdev::AnalogSource& ntc = part<vdev::AnalogSource>(kNtcInput, ntcPinVolts, 25);
    Hookup& chipTemperature = part<Hookup>([this] { vmcu::analog().setChipTemperature(temperature_); });

    // The light bar on the vehicle, at the other end of the 433 MHz link: it runs the modes it receives.
    vdev::LightBar lightBar;

    // The files the options name (empty: none).
    std::string norImage, framImage, rfLogFile, rfPulsesFile;

  private:
    static std::unique_ptr<vdev::NorFlash> inMemoryNor();
    static std::unique_ptr<vdev::Fram> inMemoryFram();
    static double batteryPinVolts(double millivolts) { return kBatteryDivider.pinVolts(millivolts / 1000.0); }
    static double ntcPinVolts(double celsius) { return kNtc.pinVolts(celsius); }
    void addScenarioWords();
    void watchNorOperations();
    [[noreturn]] void cutSupplyForAMoment();
    std::uint32_t cutOperation_ = 0;
    CutPhase cutPhase_ = CutPhase::During;
    vmcu::Event cutEvent_{[this] { cutSupplyForAMoment(); }};
    void describeFrontPanel();
    FrontPanel frontPanel_;
    OutputFile rfLog_, rfPulses_;
    LcdOutputs lcdOutputs_;
    double temperature_ = 25;
};

}  // namespace vboard::t60
