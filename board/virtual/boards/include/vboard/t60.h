// The T60 remote control's board: power circuit with its power key, 3 x 3 key matrix, key back-light, SOS
// lamp and LCD back-light, buzzer, 433 MHz transmitter with the light bar's receiver, battery and NTC inputs,
// and the NOR flash and FRAM on SPI1. The runner and the tests drive and read the very same object.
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
#include "vdev/nor_flash.h"
#include "vdev/ook_link.h"
#include "vdev/power_circuit.h"
#include "vmcu/event.h"

namespace vboard::t60 {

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
    void attach() override;
    void detach() override;
    bool externalPower() const override { return power.externalPower(); }
    std::string defaultScenario() const override { return "0 press POWER\n1 release POWER\n"; }
    std::string defaultScenarioHelp() const override { return "the power key is held for the first second"; }
    const FrontPanel* frontPanel() const override { return &frontPanel_; }

    // The parts on the board.
    vdev::PowerCircuit power;
    vdev::KeyMatrix keys;
    vdev::Led keyBackLight;
    vdev::Led sosLamp;
    vdev::Led lcdBackLight;
    vdev::Ili9342Panel lcd;
    vdev::Buzzer buzzer;
    vdev::OokLink rf;
    vdev::AnalogSource battery;  // millivolts
    vdev::AnalogSource ntc;      // degrees Celsius
    // In memory only until prepare() opens the images the options name.
    std::unique_ptr<vdev::NorFlash> nor;
    std::unique_ptr<vdev::Fram> fram;

    // The files the options name (empty: none).
    std::string norImage, framImage, rfLogFile, rfPulsesFile;

  private:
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
