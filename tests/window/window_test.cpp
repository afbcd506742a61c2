// The remote in its window, drawn by SDL's offscreen driver and run unpaced in virtual time: keys pressed
// through synthetic keyboard and mouse events, the window's own picture read back (the panel area against
// the panel's reference screens and its end-of-run picture, the light-bar area against the frames the
// receiver decoded), and the NOR flash image a closed window leaves for the next run.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "vboard/canvas.h"
#include "vboard/picture_files.h"
#include "vboard/runner.h"
#include "vboard/t60.h"
#include "vboard/window.h"
#include "vdev/light_bar.h"

int firmware_main();
extern "C" void SystemInit();

// Under the address sanitizer: what SDL and the display libraries keep until the process ends is not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libSDL2\nleak:libX11\nleak:libdbus\nleak:libfreetype\nleak:libfontconfig\n";
}

namespace {

using vboard::t60::Key;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Scratch {
  public:
    Scratch() {
        char name[] = "/tmp/window_test_XXXXXX";
        dir_ = mkdtemp(name);
    }
    ~Scratch() { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

  private:
    std::string dir_;
};

// An X server of its own for a test (Xvfb, Debian's xvfb) with one screen of the given size; gone with the
// object.
class XServer {
  public:
    XServer(int width, int height) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            std::freopen("/dev/null", "w", stderr);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number once it takes connections.
        char number[16] = {};
        std::size_t got = 0;
        while (got + 1 < sizeof number) {
            const ssize_t n = read(fds[0], number + got, sizeof number - 1 - got);
            if (n <= 0 || std::strchr(number, '\n')) break;
            got += static_cast<std::size_t>(n);
        }
        close(fds[0]);
        if (number[0] >= '0' && number[0] <= '9')
            display_ = ":" + std::string(number, std::strcspn(number, "\n"));
    }
    ~XServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    // ":N", or empty when the server did not start.
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// What a test does at the window, at given virtual seconds: each action runs once, at the first picture at
// or after its time.
struct Action {
    double at;
    std::function<void(vboard::Window&)> act;
};

void key(const char* name, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = SDL_GetKeyFromName(name);
    e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
    SDL_PushEvent(&e);
}

void mouse(const vboard::Rect& r, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = r.x + r.w / 2;
    e.button.y = r.y + r.h / 2;
    SDL_PushEvent(&e);
}

void closeWindow() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

int keyIndex(const vboard::t60::Board& board, Key k) {
    const auto& keys = board.frontPanel()->keys;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i].name == vboard::t60::keyName(k)) return static_cast<int>(i);
    return -1;
}

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    // Runs the remote's firmware with `args` through `script`, with an unpaced window doing `actions` unless
    // `headless`; returns the exit code.
    int run(vboard::t60::Board& board, const std::vector<std::string>& args, std::vector<Action> actions,
            const std::string& script = "", bool headless = false) {
        std::vector<bool> done(actions.size());
        return run(board, args, script, headless, [&](vboard::Window& w, vmcu::Ticks now) {
            for (std::size_t i = 0; i < actions.size(); ++i)
                if (!done[i] && vmcu::toSeconds(now) >= actions[i].at) {
                    done[i] = true;
                    actions[i].act(w);
                }
        });
    }

    // The same with a window that `observer` watches.
    int run(vboard::t60::Board& board, const std::vector<std::string>& args, const std::string& script,
            bool headless, vboard::Window::Observer observer) {
        std::vector<std::string> all{"window_tests"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        std::string error;
        bool help = false;
        auto options = vboard::parseOptions(static_cast<int>(argv.size()), argv.data(), board, error, help);
        EXPECT_TRUE(options) << error;
        if (!options) return -1;
        vboard::Runner runner(board, {&SystemInit, &firmware_main});
        auto scenario = vboard::Scenario::parse(script, "script", runner.scenarioWords(), error);
        EXPECT_TRUE(scenario) << error;
        if (!scenario) return -1;
        if (headless) return runner.run(*options, *scenario);
        vboard::Window window(board, {2, true, 0}, std::move(observer));
        return runner.run(*options, *scenario, &window);
    }
};

vboard::RgbPicture crop(const vboard::RgbPicture& p, vboard::Rect a, int step = 1) {
    vboard::RgbPicture out{a.w / step, a.h / step, {}};
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 3; ++c)
                out.rgb.push_back(
                    p.rgb[3 * (static_cast<std::size_t>(a.y + y * step) * p.width + a.x + x * step) + c]);
    return out;
}

// The panel as the window shows it, at the panel's own resolution.
vboard::RgbPicture panelOf(const vboard::Window& w, const vboard::RgbPicture& picture) {
    return crop(picture, w.panelArea(), 2);
}

constexpr std::uint32_t kText = 0xE6E6E6, kBox = 0x2A2E36, kGround = 0x1E2127, kAccent = 0xF0B040;

// Whether `text` is written anywhere in `area` of the picture, in the window's face `size` and in `colour`
// over `ground`: the text drawn the same way on its own is found there pixel for pixel.
bool shows(const vboard::RgbPicture& p, vboard::Rect area, const std::string& text,
           std::uint32_t colour = kText, std::uint32_t ground = kBox,
           vboard::FontSize size = vboard::FontSize::Large) {
    EXPECT_EQ(vboard::Canvas::openFonts(), "");
    const int w = vboard::Canvas::textWidth(text, size), h = vboard::Canvas::lineHeight(size);
    vboard::Canvas expected(w, h);
    expected.fill({0, 0, w, h}, ground);
    expected.text(0, 0, text, colour, size);
    const std::vector<std::uint8_t>& e = expected.picture().rgb;
    for (int y = area.y; y + h <= area.y + area.h; ++y)
        for (int x = area.x; x + w <= area.x + area.w; ++x) {
            bool match = true;
            for (int ty = 0; ty < h && match; ++ty)
                match = std::equal(e.begin() + 3 * ty * w, e.begin() + 3 * (ty + 1) * w,
                                   p.rgb.begin() + 3 * (static_cast<std::ptrdiff_t>(y + ty) * p.width + x));
            if (match) return true;
        }
    return false;
}

// The receiver's lamps that show `colour` at their middle (bit i: lamp i).
std::uint32_t barLamps(const vboard::Window& w, const vboard::RgbPicture& p, std::uint32_t colour) {
    std::uint32_t found = 0;
    for (int i = 0; i < vdev::LightBar::kLamps; ++i) {
        const vboard::Rect r = w.receiverLampArea(i);
        const std::uint8_t* px =
            &p.rgb[3 * (static_cast<std::size_t>(r.y + r.h / 2) * p.width + r.x + r.w / 2)];
        if (px[0] == (colour >> 16 & 0xFF) && px[1] == (colour >> 8 & 0xFF) && px[2] == (colour & 0xFF))
            found |= 1u << i;
    }
    return found;
}

// The area of the panel that shows the mode's texts, against the panel's reference picture of it.
void expectModeScreen(const vboard::RgbPicture& panel, const std::string& reference) {
    vboard::RgbPicture expected;
    ASSERT_EQ(vboard::readPng(std::string(DISPLAY_REFERENCE_DIR) + "/" + reference + ".png", expected), "");
    EXPECT_EQ(crop(panel, {0, 188, 320, 52}).rgb, expected.rgb) << reference;
}

// The last frame of a JSON-lines log of the receiver: its bytes as hex.
std::string lastFrameHex(const std::string& log) {
    const auto at = log.rfind("\"bytes\":\"");
    return at == std::string::npos ? "" : log.substr(at + 9, 8);
}

TEST_F(WindowTest, ShortcutsAndClicksPressTheKeysTheyAreWrittenOn) {
    const struct {
        const char* shortcut;
        Key key;
    } table[] = {{"P", Key::Power}, {"Q", Key::Sos},  {"W", Key::Cruise}, {"E", Key::Diy1},
                 {"A", Key::Day},   {"S", Key::Next}, {"D", Key::Diy2},   {"Z", Key::Back},
                 {"X", Key::Night}, {"C", Key::Diy3}};
    vboard::t60::Board board;
    vboard::Window window(board, {2, true, 0});
    ASSERT_EQ(window.open(), "");
    for (const auto& row : table) {
        EXPECT_EQ(window.keyForShortcut(row.shortcut), keyIndex(board, row.key)) << row.shortcut;
        key(row.shortcut, true);
        window.handleEvents();
        EXPECT_TRUE(board.keyPressed(row.key)) << row.shortcut;
        key(row.shortcut, false);
        window.handleEvents();
        EXPECT_FALSE(board.keyPressed(row.key)) << row.shortcut;

        // The mouse holds the key as long as its button is held.
        window.whileOff(0, 0);  // draws the window, so that it knows where its keys are
        mouse(window.keyArea(keyIndex(board, row.key)), true);
        window.handleEvents();
        EXPECT_TRUE(board.keyPressed(row.key)) << row.shortcut;
        mouse(window.keyArea(keyIndex(board, row.key)), false);
        window.handleEvents();
        EXPECT_FALSE(board.keyPressed(row.key)) << row.shortcut;
    }
    // The controls of the supply and the surroundings.
    key("F1", true);
    window.handleEvents();
    EXPECT_TRUE(board.power.charger());
    key("F3", true);
    key("F4", true);
    window.handleEvents();
    EXPECT_EQ(board.battery.value(), 4050);
    EXPECT_EQ(board.frontPanel()->levels[1].value(), 20);
}

TEST_F(WindowTest, KeysPressedAtTheWindowChangeTheScreenAndTheLightBarViewFollows) {
    Scratch dir;
    vboard::t60::Board board;
    vboard::RgbPicture powerOnText, beforeBar, cruise, last;
    vboard::Rect panelArea, receiverArea, barArea;
    std::uint32_t darkLamps = 0, nightLamps = 0;
    const int cruiseKey = keyIndex(board, Key::Cruise);
    const int status =
        run(board,
            {"--until", "9", "--quiet", "--rf-log", dir.path("rf.jsonl"), "--lcd-png", dir.path("end.png"),
             "--nor", dir.path("nor.bin")},
            {
                {0.0, [](vboard::Window&) { key("P", true); }},  // hold the power key to switch on
                {1.2, [](vboard::Window&) { key("P", false); }},
                {3.0,
                 [&](vboard::Window& w) {
                     beforeBar = w.picture();
                     powerOnText = panelOf(w, beforeBar);
                     darkLamps = barLamps(w, beforeBar, 0x383B42);
                 }},
                {3.2, [](vboard::Window&) { key("P", true); }},  // a tap switches the light bar on
                {3.4, [](vboard::Window&) { key("P", false); }},
                {7.4, [&](vboard::Window& w) { mouse(w.keyArea(cruiseKey), true); }},
                {7.5, [&](vboard::Window& w) { mouse(w.keyArea(cruiseKey), false); }},
                {8.5,
                 [&](vboard::Window& w) {
                     cruise = w.picture();
                     panelArea = w.panelArea();
                     receiverArea = w.receiverArea();
                     barArea = w.lightBarArea();
                     nightLamps = barLamps(w, cruise, 0xA05A10);
                 }},
                {9.0, [&](vboard::Window& w) { last = panelOf(w, w.picture()); }},
            });
    ASSERT_EQ(status, 0);
    expectModeScreen(powerOnText, "code_18_power_on_text");
    expectModeScreen(crop(cruise, panelArea, 2), "mode_11_cruise1");

    const std::string frame = lastFrameHex(readFile(dir.path("rf.jsonl")));
    ASSERT_EQ(frame.size(), 8u);
    EXPECT_TRUE(shows(cruise, receiverArea, "frame  " + frame)) << frame;
    EXPECT_TRUE(shows(cruise, receiverArea, "MODE 10: Cruise1. (code 11) by night"));

    // The light bar itself, off before it was switched on, then running the mode it received: cruise 1 by
    // night lights all its lamps, dimmed.
    EXPECT_TRUE(shows(beforeBar, barArea, "light bar: off"));
    EXPECT_TRUE(shows(cruise, barArea, "light bar: MODE 10: Cruise1. (code 11) by night"));
    EXPECT_EQ(darkLamps, 0x3FFFFu);   // all dark
    EXPECT_EQ(nightLamps, 0x3FFFFu);  // all lit, night brightness

    // The window shows the glass exactly as the panel's own picture of it.
    vboard::RgbPicture end;
    ASSERT_EQ(vboard::readPng(dir.path("end.png"), end), "");
    EXPECT_EQ(last.rgb, end.rgb);
    if (const char* keep = std::getenv("WINDOW_TEST_PICTURE")) vboard::writePng(keep, cruise);
}

// F12 saves what the glass shows and the panel's memory, as the scenario's screenshot word does at the same
// moment; the board log says so.
TEST_F(WindowTest, F12SavesWhatTheScreenshotWordSaves) {
    Scratch dir;
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.path("").c_str()), 0);
    vboard::t60::Board board;
    const int status = run(board, {"--until", "9", "--board-log", dir.path("board.log")},
                           {{8.5,
                             [](vboard::Window&) {
                                 key("F12", true);
                                 key("F12", false);
                             }}},
                           "0 press POWER\n1.2 release POWER\n3.2 tap POWER\n7.4 tap CRUISE\n"
                           "8.5 screenshot word.png memory word-memory.png\n");
    ASSERT_EQ(chdir(here), 0);
    ASSERT_EQ(status, 0);
    for (const auto& [f12, word] :
         {std::pair{"panel-001.png", "word.png"}, std::pair{"panel-001-memory.png", "word-memory.png"}}) {
        vboard::RgbPicture saved, expected;
        ASSERT_EQ(vboard::readPng(dir.path(f12), saved), "") << f12;
        ASSERT_EQ(vboard::readPng(dir.path(word), expected), "");
        EXPECT_EQ(saved.rgb, expected.rgb) << f12;
    }
    EXPECT_NE(readFile(dir.path("board.log")).find("window: screenshot panel-001.png written"),
              std::string::npos);
}

// A picture F12 cannot write is an error on standard error, quiet or not, and the run fails.
TEST_F(WindowTest, AnF12PictureThatCannotBeWrittenFailsTheRun) {
    Scratch dir;
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(mkdir(dir.path("gone").c_str(), 0755), 0);
    ASSERT_EQ(chdir(dir.path("gone").c_str()), 0);
    ASSERT_EQ(rmdir(dir.path("gone").c_str()), 0);  // nothing can be written here any more
    vboard::t60::Board board;
    testing::internal::CaptureStderr();
    const int status = run(board, {"--until", "2", "--quiet"}, {{1.0, [](vboard::Window&) {
                                                                     key("F12", true);
                                                                     key("F12", false);
                                                                 }}});
    const std::string error = testing::internal::GetCapturedStderr();
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(status, 1);
    EXPECT_NE(error.find("error: screenshot not written: panel-001.png"), std::string::npos) << error;
}

TEST_F(WindowTest, ClosingTheWindowMidRunLeavesAFlashImageTheNextRunLoads) {
    Scratch dir;
    const std::string nor = dir.path("nor.bin");
    {
        // Switch on, light bar on, CRUISE, switch off with a long press (the unit stores its mode), switch on
        // again, and close the window while it runs.
        vboard::t60::Board board;
        bool ranOn = false;
        const int status = run(board,
                               {"--until", "60", "--nor", nor, "--rf-log", dir.path("first.jsonl"),
                                "--board-log", dir.path("first.log")},
                               {
                                   {0.0, [](vboard::Window&) { key("P", true); }},
                                   {1.2, [](vboard::Window&) { key("P", false); }},
                                   {3.0, [](vboard::Window&) { key("P", true); }},
                                   {3.2, [](vboard::Window&) { key("P", false); }},
                                   {8.0, [](vboard::Window&) { key("W", true); }},
                                   {8.1, [](vboard::Window&) { key("W", false); }},
                                   {10.0, [](vboard::Window&) { key("P", true); }},
                                   {13.0, [](vboard::Window&) { key("P", false); }},
                                   {18.0, [](vboard::Window&) { key("P", true); }},
                                   {19.2, [](vboard::Window&) { key("P", false); }},
                                   {21.0, [](vboard::Window&) { closeWindow(); }},
                                   {21.1, [&](vboard::Window&) { ranOn = true; }},
                               });
        ASSERT_EQ(status, 0);
        EXPECT_FALSE(ranOn) << "the run went on after the window was closed";
        EXPECT_NE(readFile(dir.path("first.jsonl")).find("\"code\":170"), std::string::npos)
            << readFile(dir.path("first.log"));
    }
    // Headless: the unit comes back with the light bar in the mode it had.
    vboard::t60::Board board;
    ASSERT_EQ(run(board, {"--quiet", "--nor", nor, "--rf-log", dir.path("next.jsonl")}, {},
                  "0 press POWER\n1.2 release POWER\n3 tap POWER\n5 stop\n", true),
              0);
    EXPECT_NE(readFile(dir.path("next.jsonl")).find("\"code\":11"), std::string::npos)
        << readFile(dir.path("next.jsonl"));
}

// Space pauses the board and runs it on, '.' steps a paused board, '-' and '+' change the speed. At the
// window, unpaced, with the light bar on (the panel's lamps change every 200 ms or so): however long it stays
// paused, neither virtual time nor the panel moves; each '.' moves the board on by 10 ms, also two pressed at
// once, and the steps add up exactly; '-' and '+' walk through the speeds, stop at either end, and the window
// shows each; Space runs the board on.
TEST_F(WindowTest, PauseStepAndSpeedKeysRuleVirtualTime) {
    using vmcu::kTicksPerMs;
    const char* const slower[] = {"x128", "x64",  "x32",  "x16",  "x8",    "x4",   "x2",
                                  "x1",   "x1/2", "x1/4", "x1/8", "x1/16", "x1/16"};
    const char* const faster[] = {"x1/8", "x1/4", "x1/2", "x1",   "x2",  "x4", "x8",
                                  "x16",  "x32",  "x64",  "x128", "max", "max"};
    // What the window shows at each of its calls from 4 s on, while the keys of the plan are pressed after
    // each look, then at the first call after them and at the first call half a second later.
    struct Look {
        vmcu::Ticks now;
        vboard::RgbPicture panel, clock;  // the clock shows virtual time and speed
    };
    std::vector<Look> looks;
    std::vector<std::vector<const char*>> plan{{"Space"}, {}, {}, {"."}, {".", "."}, {}, {}};
    const std::size_t firstSpeed = plan.size() + 1;
    for (std::size_t i = 0; i < std::size(slower); ++i) plan.push_back({"-"});
    for (std::size_t i = 0; i < std::size(faster); ++i) plan.push_back({"+"});
    plan.push_back({"Space"});

    vboard::t60::Board board;
    const int status =
        run(board, {"--until", "4.7", "--quiet"}, "0 press POWER\n1.2 release POWER\n3.2 tap POWER\n", false,
            [&](vboard::Window& w, vmcu::Ticks now) {
                if (vmcu::toSeconds(now) < 4.0) return;
                if (looks.size() > plan.size() && now < looks.back().now + 500 * vmcu::kTicksPerMs) return;
                if (looks.size() == plan.size() + 2) return;
                const vboard::RgbPicture p = w.picture();
                looks.push_back({now, panelOf(w, p), crop(p, w.clockArea())});
                if (looks.size() > plan.size()) return;
                for (const char* k : plan[looks.size() - 1]) {
                    key(k, true);
                    key(k, false);
                }
            });
    ASSERT_EQ(status, 0);
    ASSERT_EQ(looks.size(), plan.size() + 2);

    // The clock at the top right: virtual time, speed, and whether paused (then in the accent colour).
    auto showsStatus = [](const Look& look, const std::string& speed, bool paused) {
        char t[32];
        std::snprintf(t, sizeof t, "t %.3f s   speed ", vmcu::toSeconds(look.now));
        return shows(look.clock, {0, 0, look.clock.width, look.clock.height},
                     t + speed + (paused ? "   paused" : ""), paused ? kAccent : kText, kGround,
                     vboard::FontSize::Fixed);
    };
    // The board stops at its first instruction boundary from the time granted, a few nanoseconds on.
    auto within = [](vmcu::Ticks now, vmcu::Ticks granted) {
        return now + vmcu::kTicksPerUs >= granted && now <= granted + vmcu::kTicksPerUs;
    };
    const vmcu::Ticks t0 = looks[0].now;
    EXPECT_TRUE(showsStatus(looks[0], "max", false));

    // Paused for three looks; then a step, and two at once.
    const vmcu::Ticks after[] = {t0,
                                 t0,
                                 t0,
                                 t0,
                                 t0 + 10 * kTicksPerMs,
                                 t0 + 20 * kTicksPerMs,
                                 t0 + 30 * kTicksPerMs,
                                 t0 + 30 * kTicksPerMs};
    for (std::size_t i = 1; i < std::size(after); ++i) {
        SCOPED_TRACE("look " + std::to_string(i));
        EXPECT_TRUE(within(looks[i].now, after[i])) << looks[i].now - t0;
        EXPECT_TRUE(showsStatus(looks[i], "max", true));
    }
    for (std::size_t i : {1, 2, 3}) EXPECT_EQ(looks[i].now, t0);
    for (std::size_t i : {1, 2, 3}) EXPECT_EQ(looks[i].panel.rgb, looks[0].panel.rgb) << "look " << i;

    // The speeds, down then up, while paused: time stands still.
    const Look& held = looks[firstSpeed - 1];
    std::size_t i = firstSpeed;
    for (const char* speed : slower) {
        EXPECT_EQ(looks[i].now, held.now);
        EXPECT_TRUE(showsStatus(looks[i++], speed, true)) << speed;
    }
    for (const char* speed : faster) {
        EXPECT_EQ(looks[i].now, held.now);
        EXPECT_TRUE(showsStatus(looks[i++], speed, true)) << speed;
    }
    EXPECT_EQ(looks[i - 1].panel.rgb, held.panel.rgb);

    // Run on: time moves again, unpaced, and with it the lamps.
    EXPECT_GT(looks[i].now, held.now);
    EXPECT_TRUE(showsStatus(looks[i], "max", false));
    EXPECT_NE(looks.back().panel.rgb, held.panel.rgb);
}

// On a screen of each size, without --scale the window takes the largest scale that fits (the rows asking
// for one scale more show that it would not); a --scale too large for the screen is said in one line and
// fitted; on a screen too small even for scale 1 the window is shown reduced to fit, and says so.
TEST_F(WindowTest, TheWindowFitsTheScreen) {
    const struct {
        int screenWidth, screenHeight, asked, scale;
        bool said;
    } table[] = {
        {3840, 2160, 0, 5, false}, {2560, 1440, 0, 3, false}, {1920, 1080, 0, 2, false},
        {1280, 1024, 0, 2, false}, {1280, 1024, 3, 2, true},  {1280, 1024, 1, 1, false},
        {1024, 768, 0, 1, false},  {1024, 768, 2, 1, true},   {640, 480, 0, 1, true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::to_string(row.screenWidth) + "x" + std::to_string(row.screenHeight) + " --scale " +
                     std::to_string(row.asked));
        XServer server(row.screenWidth, row.screenHeight);
        ASSERT_NE(server.display(), "") << "Xvfb did not start (scripts/setup.sh installs it)";
        setenv("DISPLAY", server.display().c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        vboard::t60::Board board;
        testing::internal::CaptureStderr();
        {
            vboard::Window window(board, {row.asked, true, 0});
            ASSERT_EQ(window.open(), "");
            EXPECT_EQ(window.scale(), row.scale);
            const vboard::Rect shown = window.shownArea();
            EXPECT_LE(shown.w, row.screenWidth);
            EXPECT_LE(shown.h, row.screenHeight);
            EXPECT_EQ(window.panelArea().w, 320 * row.scale);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(!said.empty(), row.said) << said;
        if (row.said) {
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        }
    }
}

// DISPLAY names a display where no server answers: a clear error and exit status 1, nothing run.
TEST_F(WindowTest, ADisplayThatCannotBeOpenedIsAnError) {
    std::string display;
    {
        XServer gone(640, 480);  // a display number that was free a moment ago, and is again
        display = gone.display();
    }
    ASSERT_NE(display, "");
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    vboard::t60::Board board;
    std::string argv0 = "T60_APP", window = "--window", until = "--until", one = "1";
    char* argv[] = {argv0.data(), window.data(), until.data(), one.data()};
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int status = vboard::runnerMain(4, argv, board, {&SystemInit, &firmware_main}, &vboard::openWindow);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(error.find("cannot open the display '" + display + "'"), std::string::npos) << error;
    EXPECT_EQ(out, "");  // nothing ran
}

TEST_F(WindowTest, WithoutADisplayTheWindowSaysSoAndTheRunFails) {
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    vboard::t60::Board board;
    std::string argv0 = "T60_APP", window = "--window";
    char* argv[] = {argv0.data(), window.data()};
    testing::internal::CaptureStderr();
    const int status = vboard::runnerMain(2, argv, board, {&SystemInit, &firmware_main}, &vboard::openWindow);
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_NE(status, 0);
    EXPECT_NE(error.find("--window needs a display"), std::string::npos) << error;
}

}  // namespace
