// The T60 remote control's board: its options, scenario words, front panel and supply cuts (its wiring and
// part list are in the header).
#include "vboard/t60.h"

#include <cctype>
#include <cstdio>
#include <utility>

#include "vboard/run_record.h"
#include "vboard/screenshot.h"
#include "vmcu/mcu.h"

namespace vboard::t60 {

namespace {

// Ties the user's side of the remote to the parts on its board. Scenario lines and the front
// panel's callbacks change an input through the same setters, such as setKey() and
// setTemperature(), which pass it on to the power circuit, key matrix, memories or sensors. In the
// other direction, decoded radio frames go to the run record and the light bar, and the front
// panel reads its state from the parts when asked. Options only store names and numbers: prepare()
// opens the files later, and a supply cut waits for its NOR flash operation.
constexpr const char* kKeyNames[kKeyCount] = {"SOS",  "CRUISE", "DIY1",  "DAY",  "NEXT",
                                              "DIY2", "BACK",   "NIGHT", "DIY3", "POWER"};

// The keypad as it sits on the unit: the power key above the 3 x 3 matrix. The keyboard's shortcuts form the
// same block (P above Q W E / A S D / Z X C).
struct KeyPlace {
    Key key;
    const char* shortcut;
    int row, column;
};
// The list must stay complete: a shorter one would still compile, its missing entries zero-filled
// and so read as Key::Sos with a null shortcut.
constexpr KeyPlace kKeypad[kKeyCount] = {
    {Key::Power, "P", 0, 1}, {Key::Sos, "Q", 1, 0},  {Key::Cruise, "W", 1, 1}, {Key::Diy1, "E", 1, 2},
    {Key::Day, "A", 2, 0},   {Key::Next, "S", 2, 1}, {Key::Diy2, "D", 2, 2},   {Key::Back, "Z", 3, 0},
    {Key::Night, "X", 3, 1}, {Key::Diy3, "C", 3, 2},
};

// In the order of CutPhase: cutPhaseName() indexes this table by the phase, and the --supply-cut
// option turns a matching index back into a phase.
constexpr const char* kCutPhaseNames[] = {"before", "during", "after"};

std::string keyList() {
    std::string list;
    for (const char* name : kKeyNames) list += std::string(list.empty() ? "" : " ") + name;
    return list;
}

}  // namespace

const char* keyName(Key key) {
    // The name table follows the order of Key, and parseKey() relies on the same order in reverse.
    // A key added to the enum needs its name at the same place and kKeyCount raised.
    return kKeyNames[static_cast<int>(key)];
}

const char* cutPhaseName(CutPhase phase) {
    return kCutPhaseNames[static_cast<int>(phase)];
}

vdev::RfCodeMeaning codeMeaning(std::uint8_t code) {
    // The remote's own mode descriptions, shown with the number the screen gives the mode (one below the code
    // from code 2 on).
    static const char* const kModes[] = {"Single Flash.",
                                         "Double Flash.",
                                         "Triple Flash.",
                                         "Single flash Alt. Left&Right Half.",
                                         "Arrow anti-clockwise slow.",
                                         "Arrow Clockwise slow.",
                                         "Arrow anti-clockwise fast.",
                                         "Arrow Clockwise fast.",
                                         "Arrow Clockwise.",
                                         "Cruise1.",
                                         "Cruise2.",
                                         "Center Arrow.",
                                         "Left Arrow.",
                                         "Right Arrow.",
                                         "SOS!"};
    // Codes 1 and 2 both give mode 1. Code 11 gives mode 10 and so kModes[9], "Cruise1."; code 16
    // gives mode 15 and the last entry, kModes[14].
    if (code >= 1 && code <= 16) {
        const int mode = code == 1 ? 1 : code - 1;
        return {mode, kModes[mode - 1]};
    }
    // These codes stand for no light mode, so their mode number is 0 and only the text tells them
    // apart.
    switch (code) {
        case 0:
            return {0, "start or stop screen"};
        case 17:
            return {0, "LIGHTBAR turned off"};
        case 18:
            return {0, "Please turn on light bar"};
        case 32:
            return {0, "first mode screen"};
        case 33:
            return {0, "DIY mode setting help"};
        case 34:
            return {0, "DIY mode set"};
        case 35:
            return {0, "Upload firmware"};
        case 85:
            return {0, "power-on"};
        case 170:
            return {0, "power-off"};
        default:
            return {};
    }
}

std::optional<Key> parseKey(const std::string& name) {
    std::string upper;
    // toupper() is undefined for negative values other than EOF, which a plain char may hold,
    // hence the cast to unsigned char first.
    for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int i = 0; i < kKeyCount; ++i)
        if (upper == kKeyNames[i]) return static_cast<Key>(i);
    return std::nullopt;
}

Board::Board() {
    addFileOption("--nor", "NOR flash image (2 MiB; created erased when missing, kept across runs)",
                  norImage);
    addFileOption("--fram", "FRAM image (1 KiB; created erased when missing, kept across runs)", framImage);
    addFileOption("--rf-log", "every decoded 433 MHz frame, one JSON object a line", rfLogFile);
    addFileOption("--rf-pulses", "the 433 MHz transmitter's pulses as OOK pulse data (rtl_433 -r)",
                  rfPulsesFile);
    addFileOption("--lcd-png", "what the LCD shows at the end of the run, as a PNG picture",
                  lcdOutputs_.pngFile);
    addFileOption("--lcd-gif",
                  "the LCD over the run as an animated GIF (a frame per change, at most 25 a second)",
                  lcdOutputs_.gifFile);
    addFileOption("--lcd-log", "every window the firmware writes to the LCD, with its time, place and size",
                  lcdOutputs_.logFile);
    addOption({"--supply-cut", "N[:PHASE]",
               "the battery drops out for a moment at the N-th erase or program of the NOR flash, before, "
               "during (the default) or after it",
               [this](const std::string& value) {
                   // `5:after` splits into `5` and `after`. Without a colon find() gives npos, and
                   // the first substr() then takes the whole value.
                   const std::size_t colon = value.find(':');
                   const std::string number = value.substr(0, colon);
                   const std::string phase = colon == std::string::npos ? "during" : value.substr(colon + 1);
                   double n = 0;
                   // The upper limit keeps the number within 32 bits, so that the cast after it is
                   // defined; comparing with the cast value turns away fractions.
                   if (!parseNumber(number, n) || n < 1 || n > 4e9 || n != static_cast<std::uint32_t>(n))
                       return std::string("--supply-cut: the operation number must be a whole number from 1");
                   for (int p = 0; p < 3; ++p) {
                       if (phase != kCutPhaseNames[p]) continue;
                       cutSupplyAt(static_cast<std::uint32_t>(n), static_cast<CutPhase>(p));
                       return std::string();
                   }
                   return "--supply-cut: unknown phase '" + phase + "' (before, during or after)";
               }});
    addScenarioWords();
    describeFrontPanel();
    power.onLatchReleased([this] { latchReleased(); });
    rf.setMeaning(&codeMeaning);
    // The frame is counted under its description, and the light bar gets the same frame, so the
    // lamps on the front panel follow what was really decoded from the air.
    rf.setListener([this](const vdev::RfFrame& f) {
        record::count("rf frames", f.describe(codeMeaning(f.code())));
        lightBar.receive(f);
    });
}

Board::~Board() {
    // The parts' hookups reach lcdOutputs_ and cutEvent_, which are destroyed before the base
    // class's destructor runs, so the parts have to let go here.
    detach();
}

void Board::addScenarioWords() {
    // Shared by press, release and tap, so a key change is applied and described in one way. The
    // words below capture it by value because they are called after this method has returned.
    auto keyStep = [this](Key key, bool pressed, vmcu::Ticks at) {
        return Step{at, 0, [this, key, pressed] { setKey(key, pressed); },
                    std::string("key ") + keyName(key) + (pressed ? " pressed" : " released")};
    };
    for (const char* word : {"press", "release"}) {
        const bool pressed = word[0] == 'p';
        addScenarioWord({word, "<KEY>", std::string(pressed ? "press" : "release") + " a key: " + keyList(),
                         [=](const std::vector<std::string>& args, vmcu::Ticks at, std::vector<Step>& out) {
                             if (args.empty()) return std::string(word) + " needs a key";
                             auto key = parseKey(args[0]);
                             if (!key) return "unknown key '" + args[0] + "'";
                             if (args.size() != 1) return std::string(word) + " takes exactly one key";
                             out.push_back(keyStep(*key, pressed, at));
                             return std::string();
                         }});
    }
    addScenarioWord({"tap", "<KEY> [<held s>]", "press a key and release it after 0.1 s or the time given",
                     [=](const std::vector<std::string>& args, vmcu::Ticks at, std::vector<Step>& out) {
                         if (args.empty()) return std::string("tap needs a key");
                         auto key = parseKey(args[0]);
                         if (!key) return "unknown key '" + args[0] + "'";
                         double held = 0.1;
                         if (args.size() > 2 ||
                             (args.size() == 2 && (!parseSeconds(args[1], held) || held <= 0)))
                             return std::string("tap takes a key and a held time in seconds");
                         // `tap SOS` at 2 s queues the press at 2 s and the release at 2.1 s. Held
                         // times of zero or less are refused above, so the release cannot come
                         // before its press.
                         out.push_back(keyStep(*key, true, at));
                         out.push_back(keyStep(*key, false, at + vmcu::seconds(held)));
                         return std::string();
                     }});
    addScenarioWord({"screenshot", "<FILE.png> [memory <FILE.png>]",
                     "write what the glass shows now as a PNG picture (dark while the back-light is off), "
                     "and the panel's "
                     "memory as a second one",
                     [this](const std::vector<std::string>& args, vmcu::Ticks at, std::vector<Step>& out) {
                         if (!(args.size() == 1 || (args.size() == 3 && args[1] == "memory")))
                             return std::string(
                                 "screenshot takes a file name, then optionally memory and a second one");
                         const std::string glass = args[0], memory = args.size() == 3 ? args[2] : "";
                         Step step{at, 0, [this, glass, memory] { screenshot(glass, memory); }};
                         // A picture only looks at the board, so the step is marked as no input to
                         // it.
                         step.input = false;
                         out.push_back(std::move(step));
                         return std::string();
                     }});
    addScenarioWord(onOffWord(
        "charger", "connect or disconnect the charger", [this](bool on) { setCharger(on); },
        "charger connected", "charger disconnected"));
    addScenarioWord(onOffWord(
        "supply", "put the battery back in, or take it out", [this](bool on) { setBatteryIn(on); },
        "battery put back in", "battery taken out"));
    addScenarioWord(numberWord(
        "battery", "<millivolts>", "the battery's voltage", 0, 10000, "millivolts (0 to 10000)",
        [this](double mv) { setBatteryMillivolts(mv); }, "mV"));
    addScenarioWord(numberWord(
        "temperature", "<degrees C>", "the temperature at the NTC and the chip", -60, 150,
        "degrees Celsius (-60 to 150)", [this](double c) { setTemperature(c); }, "C"));
}

void Board::describeFrontPanel() {
    FrontPanel& p = frontPanel_;
    p.title = "T60 remote control";
    p.panel = &lcd;
    // The callbacks keep their own copy of the key and ask the board on each call, so a key
    // pressed by the scenario shows on the panel too.
    for (const KeyPlace& k : kKeypad)
        p.keys.push_back({keyName(k.key), k.shortcut, k.row, k.column,
                          [this, key = k.key](bool pressed) { setKey(key, pressed); },
                          [this, key = k.key] { return keyPressed(key); }});
    p.lamps = {{keyBackLight.name(), [this] { return keyBackLight.lit(); }, 0x7CE07C, true},
               {sosLamp.name(), [this] { return sosLamp.lit(); }, 0xFF3A2A, false}};
    p.toneHz = [this] { return buzzer.sounding() ? buzzer.hz() : 0.0; };
    p.switches = {{"charger", "F1", [this](bool on) { setCharger(on); }, [this] { return power.charger(); }}};
    p.levels = {{"battery", "mV", "F2", "F3", 0, 5000, 50, [this](double mv) { setBatteryMillivolts(mv); },
                 [this] { return battery.value(); }},
                {"temperature", "C", "F4", "F5", -40, 85, 5, [this](double c) { setTemperature(c); },
                 [this] { return temperature_; }}};

    FrontPanel::Receiver& r = p.receiver;
    r.name = "light bar";
    r.frames = [this] { return rf.frames().size(); };
    // back() on an empty list is undefined, so until the first frame has come in the answer is an
    // empty text.
    r.lastFrame = [this] { return rf.frames().empty() ? std::string() : rf.frames().back().hex(); };
    r.lastMeaning = [this] {
        if (rf.frames().empty()) return std::string();
        const vdev::RfFrame& f = rf.frames().back();
        return f.describe(codeMeaning(f.code()));
    };
    r.width = vdev::LightBar::kWidth;
    r.height = vdev::LightBar::kHeight;
    // Lamps are known by their index from here on: lampColours below answers with one colour per
    // index, so the order of shapes() must match the bits of lit().
    for (const auto& s : vdev::LightBar::shapes()) r.lamps.push_back({s.x, s.y, s.w, s.h});
    // Amber, dimmer by night.
    r.lampColours = [this](vmcu::Ticks now) {
        const std::uint32_t lit = lightBar.lit(now), colour = lightBar.night() ? 0xA05A10 : 0xFF9A1E;
        std::vector<std::uint32_t> colours(vdev::LightBar::kLamps);
        // Bit i of `lit` is lamp i: with lit = 5 (binary 101) lamps 0 and 2 get the colour and the
        // others 0. The shift binds tighter than the &, and both tighter than the ?:.
        for (int i = 0; i < vdev::LightBar::kLamps; ++i) colours[i] = lit >> i & 1 ? colour : 0;
        return colours;
    };
    r.state = [this] {
        if (!lightBar.on()) return std::string("off");
        // A frame is made up around the mode byte only to borrow describe(), so that the state
        // reads just like the meaning of a received frame.
        vdev::RfFrame mode;
        mode.bytes[3] = lightBar.modeByte();
        return mode.describe(codeMeaning(mode.code()));
    };
}

void Board::screenshot(const std::string& glass, const std::string& memory) {
    // The two pictures are independent: an empty path skips its own picture, which is how a call
    // without `memory` writes the glass alone.
    for (const auto& [path, what] :
         {std::pair{glass, LcdOutputs::Picture::Glass}, std::pair{memory, LcdOutputs::Picture::Memory}})
        if (!path.empty()) saveScreenshot(path, lcdOutputs_.picture(what), vmcu::boardLog);
}

void Board::setKey(Key key, bool pressed) {
    // The power key hangs on the power circuit and not on the matrix. The other keys use their
    // enum value as matrix index, in row order: Diy2 is 5, so with three columns it sits in row 1,
    // column 2, counted from 0.
    if (key == Key::Power)
        power.setKey(pressed);
    else
        keys.set(static_cast<int>(key), pressed);
}

bool Board::keyPressed(Key key) const {
    return key == Key::Power ? power.keyPressed() : keys.pressed(static_cast<int>(key));
}

void Board::setBatteryIn(bool in) {
    // The memories change first, so their supply already matches the battery when the power
    // circuit learns of the change.
    nor->supply(in);
    fram->supply(in);
    power.setBattery(in);
}

void Board::cutSupplyAt(std::uint32_t operation, CutPhase phase) {
    // This only arms the cut; the listener set in watchNorOperations() carries it out when the
    // operation comes.
    cutOperation_ = operation;
    cutPhase_ = phase;
}

void Board::watchNorOperations() {
    // Called each time the parts go live, not once in the constructor: prepare() may have put
    // another flash object into the socket, and the listener must sit on the one in use.
    nor->onOperation([this](const vdev::NorFlash::Operation& op) {
        // Operations are numbered over the whole run, not per boot, so after the restart the
        // numbers have moved on and the cut does not repeat.
        if (cutOperation_ == 0 || op.number != cutOperation_) return;
        switch (cutPhase_) {
            case CutPhase::Before:
                // The listener is called as the operation is about to begin, so cutting right here
                // keeps it from starting. The call does not return.
                cutSupplyForAMoment();
                break;
            case CutPhase::During:
                // An operation from tick 1000 to 1600 is cut at 1300. If the board lets go before
                // then, the supplyCuts hookup cancels the event, so it cannot strike in a later
                // boot.
                cutEvent_.scheduleAt(op.start + (op.end - op.start) / 2);
                break;
            case CutPhase::After:
                cutEvent_.scheduleAt(op.end);
                break;
        }
    });
}

void Board::cutSupplyForAMoment() {
    vmcu::boardLog(std::string("supply cut ") + cutPhaseName(cutPhase_) + " NOR flash operation " +
                   std::to_string(cutOperation_));
    // Off and on again at the same moment: the memories go through a loss of supply but are
    // powered for the next boot. The power circuit is not told, so for it the battery stays in and
    // the key or charger decides on the restart.
    nor->supply(false);
    fram->supply(false);
    nor->supply(true);
    fram->supply(true);
    // Must come last, as stop() does not return here; the log line and the memories' supply have
    // to be dealt with before it.
    vmcu::mcu().stop(vmcu::StopReason::PowerOff);
}

void Board::setTemperature(double celsius) {
    // Kept besides being passed on, because the chipTemperature hookup sets the chip's sensor from
    // it again at each boot.
    temperature_ = celsius;
    ntc.set(celsius);
    vmcu::analog().setChipTemperature(celsius);
}

std::unique_ptr<vdev::NorFlash> Board::inMemoryNor() {
    // Static because it runs in the initialiser of the part list, while the Board is still being
    // built: norImage is declared after `nor` and does not exist yet.
    std::string error;
    return vdev::NorFlash::open("", error);
}

std::unique_ptr<vdev::Fram> Board::inMemoryFram() {
    std::string error;
    return vdev::Fram::open("", error);
}

std::string Board::prepare() {
    std::string error = rfLog_.open(rfLogFile);
    // The first failure wins: the later opens are skipped and its text is returned.
    if (error.empty()) error = rfPulses_.open(rfPulsesFile);
    if (error.empty()) rfPulses_.write(vdev::OokPulseRecorder::header());
    if (error.empty() && !norImage.empty()) {
        // The new chip replaces the one in memory and takes over the battery's present state, as
        // the battery may have been taken out before this call. A failed open can leave the socket
        // empty, hence the check.
        nor = vdev::NorFlash::open(norImage, error);
        if (nor) nor->supply(power.battery());
    }
    if (error.empty() && !framImage.empty()) {
        fram = vdev::Fram::open(framImage, error);
        if (fram) fram->supply(power.battery());
    }
    // A sink stays unset when its file is not open, so the radio link is given a sink only for the
    // outputs that were asked for.
    vdev::OokLink::TextSink frames, pulses;
    if (rfLog_.isOpen()) frames = [this](const std::string& line) { rfLog_.write(line); };
    if (rfPulses_.isOpen()) pulses = [this](const std::string& text) { rfPulses_.write(text); };
    rf.setTextSinks(std::move(frames), std::move(pulses));
    if (error.empty()) error = lcdOutputs_.prepare(lcd);
    return error;
}

}  // namespace vboard::t60
