// What the runner knows of a product board: its devices go live in each boot, it tells whether anything but
// the MCU's own latch powers it, and it adds its own scenario words and command-line options.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vboard/front_panel.h"
#include "vmcu/time.h"

namespace vboard {

// One timed input of a scenario. `apply` changes the board's inputs; it runs at its moment during a boot, and
// between boots in the board process (with the devices detached), so that the runner knows the inputs when
// the next boot starts.
struct Step {
    Step() = default;
    Step(vmcu::Ticks at_, int line_, std::function<void()> apply_, std::string what_ = {})
        : at(at_), line(line_), apply(std::move(apply_)), what(std::move(what_)) {}

    vmcu::Ticks at = 0;
    int line = 0;  // where the scenario wrote it (0: built in)
    std::function<void()> apply;
    // What it does, as the board log tells it ("key POWER pressed"); empty: nothing to tell.
    std::string what;
    // An input, which the board process takes again after a boot has taken it, to know the inputs of the
    // next boot; false for an output (a picture written), which is made once.
    bool input = true;
    // A line that repeats ("every"): the step comes again every `every` ticks, `times` times in all.
    vmcu::Ticks every = 0;
    std::uint64_t times = 1;
};

// A scenario word: a line "<seconds> <word> <arguments...>".
struct ScenarioWord {
    using Parse = std::function<std::string(const std::vector<std::string>& args, vmcu::Ticks at,
                                            std::vector<Step>& out)>;
    std::string word;
    std::string syntax;  // the arguments as --help shows them, e.g. "on|off"
    std::string help;
    // Turns the arguments into steps from `at` on (a tap is a press and a release); returns an error text, or
    // "" when the line is fine.
    Parse parse;
};

// A command-line option: "--name VALUE", or a flag when `value` is empty.
struct BoardOption {
    std::string name;
    std::string value;  // how --help names the value, e.g. "FILE"
    std::string help;
    // Takes the value (empty for a flag); returns an error text, or "".
    std::function<std::string(const std::string& value)> set;
};

// What attaches and detaches with a board besides its parts' own pins: an action at every boot's start and
// one at its end (e.g. a part's outputs following it, a listener on a part).
class Hookup {
  public:
    explicit Hookup(std::function<void()> attach, std::function<void()> detach = {})
        : attach_(std::move(attach)), detach_(std::move(detach)) {}
    void attach() {
        if (attach_) attach_();
    }
    void detach() {
        if (detach_) detach_();
    }

  private:
    std::function<void()> attach_, detach_;
};

// An option naming a file, with the file it names ("" until given).
struct FileOption {
    std::string name;
    const std::string* value;
};

class Board {
  public:
    Board() = default;
    virtual ~Board() = default;
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    const std::vector<ScenarioWord>& scenarioWords() const { return words_; }
    const std::vector<BoardOption>& options() const { return options_; }
    const std::vector<FileOption>& fileOptions() const { return fileOptions_; }

    // Once, before the first boot: opens the memory images and output files the options name. Returns an
    // error text naming the file, or "".
    virtual std::string prepare() { return {}; }
    // In each boot, after the MCU's power-up: the parts go live on their pins and buses in the order the
    // board lists them, with the inputs as they stand.
    void attach();
    // At the end of each boot: the parts let go of the pins and flush what they buffer, in the reverse order.
    // Detaching a detached board does nothing.
    void detach();
    // Something other than the MCU's own latch powers the board now.
    virtual bool externalPower() const = 0;
    // A bench supply powers the board all the time: nothing but --until or the scenario's stop ends a run.
    virtual bool benchSupply() const { return false; }
    // The scenario of a run without --script, and how --help describes it.
    virtual std::string defaultScenario() const { return {}; }
    virtual std::string defaultScenarioHelp() const { return "nothing happens on its own"; }
    // The USART that the serial options and the scenario word `serial` use.
    virtual unsigned consoleUsart() const { return 1; }
    // What the window shows of the board and lets a person handle; null: the board has no such description.
    virtual const FrontPanel* frontPanel() const { return nullptr; }
    // Told, in a boot, when the firmware lets go of the unit's supply (releases its power latch); boards with
    // a latch report it.
    void onLatchReleased(std::function<void()> listener) { latchReleased_ = std::move(listener); }

  protected:
    void latchReleased() const {
        if (latchReleased_) latchReleased_();
    }
    // One line of the board's part list: the part made from its wiring. It attaches and detaches with the
    // board (through its attach() and detach()), in the order of the list.
    template <typename Part, typename... Wiring>
    Part& part(Wiring&&... wiring) {
        auto held = std::make_unique<Held<Part>>(std::forward<Wiring>(wiring)...);
        Part& made = held->part;
        parts_.push_back(std::move(held));
        return made;
    }

    void addScenarioWord(ScenarioWord word) { words_.push_back(std::move(word)); }
    void addOption(BoardOption option) { options_.push_back(std::move(option)); }
    // An option naming a file: stores its value in `into`.
    void addFileOption(const std::string& name, const std::string& help, std::string& into);

  private:
    struct AnyPart {
        virtual ~AnyPart() = default;
        virtual void attach() = 0;
        virtual void detach() = 0;
    };
    template <typename Part>
    struct Held final : AnyPart {
        template <typename... Wiring>
        explicit Held(Wiring&&... wiring) : part(std::forward<Wiring>(wiring)...) {}
        void attach() override { part.attach(); }
        void detach() override { part.detach(); }
        Part part;
    };

    std::vector<std::unique_ptr<AnyPart>> parts_;
    bool attached_ = false;
    std::vector<ScenarioWord> words_;
    std::vector<BoardOption> options_;
    std::vector<FileOption> fileOptions_;
    std::function<void()> latchReleased_;
};

// Helpers for scenario words.
bool parseNumber(const std::string& text, double& out);
// The latest virtual second a run can name: a time and a duration added stay far inside the tick count.
inline constexpr double kMaxSeconds = 1e9;
// A time or duration in seconds, 0 to kMaxSeconds.
bool parseSeconds(const std::string& text, double& out);
// "on" or "off" as the only argument.
bool parseOnOff(const std::vector<std::string>& args, bool& out);
// A word taking "on" or "off" ("<word> takes on or off" otherwise), handed to `set` at its moment. The board
// log tells it as `onText` or `offText` ("<word> on", "<word> off" when empty).
ScenarioWord onOffWord(const std::string& word, const std::string& help, std::function<void(bool)> set,
                       const std::string& onText = {}, const std::string& offText = {});
// A word taking one number from `min` to `max` (`range` says so in the error, e.g. "millivolts (0 to
// 10000)"); the board log tells it as "<word> <number> <unit>".
ScenarioWord numberWord(const std::string& word, const std::string& syntax, const std::string& help,
                        double min, double max, const std::string& range, std::function<void(double)> set,
                        const std::string& unit = {});

}  // namespace vboard
