/*
 * Shows a board's front panel in an SDL window and feeds clicks and keys back to the board, with
 * two processes sharing one memory block and two pipes. The boot's process runs the board: at each
 * sync it publishes a snapshot, writes 'S' and blocks until a 'G' brings inputs and the next grant
 * of virtual time. The board process answers in serveBoot: it copies the snapshot, draws, handles
 * events and asks the pace for the grant. 'E' announces a boot's end, and whileOff runs the time
 * between boots. open comes first, as it makes the block and the pipes.
 */
#include "vboard/window.h"

#include <SDL.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "vboard/console_view.h"
#include "vboard/output_file.h"
#include "vboard/screenshot.h"
#include "vboard/window_pace.h"
#include "vmcu/event.h"
#include "vmcu/mcu.h"
#include "window_link.h"

namespace vboard {

namespace {

using vmcu::Ticks;
using window::Command;
using window::Shared;
using window::Snapshot;

// Colours.
constexpr std::uint32_t kGround = 0x1E2127, kBox = 0x2A2E36, kEdge = 0x4A505C, kText = 0xE6E6E6,
                        kDim = 0x8A909C, kKeyFace = 0x3A3F4A, kKeyPressed = 0x6A7388, kAccent = 0xF0B040,
                        kBezel = 0x0E0F12, kBytes = 0x6EC8F0, kLampDark = 0x383B42;

constexpr int kMargin = 12;
constexpr int kKeyW = 112, kKeyH = 50, kKeyGap = 8;
// Three keys and the two gaps between them: 3 * 112 + 2 * 8 = 352.
constexpr int kColumnW = 3 * kKeyW + 2 * kKeyGap;
constexpr int kRowH = 30;
constexpr int kConsoleLines = 6;
constexpr int kLine = 18;         // a line of text
constexpr int kConsoleLine = 16;  // a line of the console
// Bounds the scale whether it is found or asked for, as fit goes no higher.
constexpr int kMaxScale = 8;

// A steady clock, so that setting the host's time neither stalls the pace nor makes it leap.
std::int64_t wallNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string fixed(double v, int decimals) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Compares without regard to case. Two empty names do not match, so a control without a shortcut
// is not set off by a key that SDL has no name for. The casts matter because tolower is undefined
// for negative values.
bool sameName(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return !a.empty();
}

// A square wave at the buzzer's pitch, quiet, while it sounds.
struct Tone {
    // Written by present and read by the audio callback on SDL's own thread, hence atomic. 0 means
    // silence.
    std::atomic<double> hz{0};
    // The place within one period, from 0 up to 1. It is kept between calls so that the wave runs
    // on from one buffer to the next without a click.
    double phase = 0;
    // SDL calls this for each buffer. `len` counts bytes, and a sample has two of them, so 1024
    // bytes are 512 samples.
    static void fill(void* user, Uint8* stream, int len) {
        auto* tone = static_cast<Tone*>(user);
        auto* out = reinterpret_cast<Sint16*>(stream);
        const double hz = tone->hz.load();
        for (int i = 0; i < len / 2; ++i) {
            if (hz <= 0) {
                out[i] = 0;
                continue;
            }
            // The rate has to match the frequency asked for in open. At 441 Hz the phase moves by
            // 0.01 a sample, so a period takes 100 samples, about half of them high and half low.
            tone->phase = std::fmod(tone->phase + hz / 44100.0, 1.0);
            out[i] = tone->phase < 0.5 ? 2500 : -2500;
        }
    }
};

}  // namespace

// Holds the state of both sides. After the fork each process has its own copy of everything here
// except the block behind `shared`, so a change made on one side reaches the other only through
// that block.
struct Window::Impl {
    // Dereferences the board's front panel, so the board must have one; openWindow checks that
    // before it makes a Window.
    Impl(Board& b, const WindowOptions& o, Observer obs)
        : board(b), panel(*b.frontPanel()), options(o), pace(o.speed, wallNs), observer(std::move(obs)) {}
    ~Impl();

    // What a click or a shortcut does.
    struct Button {
        Rect area;
        std::function<void()> action;
        int key = -1;  // a keypad key: pressed while the mouse button is held
    };

    // Board process.
    std::string open();
    struct Size {
        int w = 0, h = 0;
    };
    // The panel's scale (options.scale, else the largest whose layout fits the room), laid out; returns the
    // size the window takes on the screen: the layout's, or less when even scale 1 does not fit.
    Size fit(int roomWidth, int roomHeight);
    void layout(int scale);
    void draw();
    void drawLightBar();
    std::string clockText() const;
    void present();
    RgbPicture picture();
    void handleEvents();
    void keyEvent(const SDL_KeyboardEvent& e, bool down);
    void setKey(int key, unsigned source, bool down);
    void command(Command c);
    void toggleSwitch(std::size_t i);
    void stepLevel(std::size_t i, int direction);
    void releaseKeyboardKeys();
    void savePanel();
    // The virtual time the board may run to next, or `now` while paused; sleeps to keep the pace.
    Ticks nextGrant();
    void shown();
    int serveBoot(pid_t pid);
    Ticks whileOff(Ticks now, Ticks limit);
    char waitForBoot(pid_t pid, int& status, bool& exited);

    // Boot process.
    void bootStarted();
    void sync();
    void publish(bool running);

    Board& board;
    const FrontPanel& panel;
    WindowOptions options;
    WindowPace pace;
    Observer observer;
    Window* owner = nullptr;

    SDL_Window* sdlWindow = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_AudioDeviceID audio = 0;
    Tone tone;
    bool sdlStarted = false;

    Shared* shared = nullptr;
    int up[2] = {-1, -1}, down[2] = {-1, -1};  // boot to window, window to boot

    // Layout.
    int scale = 1;
    int width = 0, height = 0;
    int panelWidth = 320, panelHeight = 240;  // the board's panel, in its own pixels
    Rect panelArea, lightBarArea, keypadArea, lampsArea, controlsArea, receiverArea, consoleArea, statusArea,
        clockArea;
    std::vector<Rect> keyAreas, barLampAreas;
    std::vector<Button> buttons;
    std::unique_ptr<Canvas> canvas;

    // State of the board process.
    Snapshot view;  // what is shown
    // Where the board really stood at its last report; this is the time shown, whereas the pace is
    // always handed `due`.
    Ticks now = 0;
    Ticks due = 0;  // where the board was due to stop (view.due); time is granted on from here
    bool closed = false;
    // Taken when the last picture was finished; the wait for the next one is counted from here.
    std::int64_t lastFrameWall = 0;
    std::vector<unsigned> keySources;  // bit 0: keyboard, bit 1: mouse
    int mouseKey = -1;
    // Inputs since the last grant, in the order they came; serveBoot hands them to the boot.
    std::vector<Command> pending;
    std::uint32_t framesBefore = 0;      // frames decoded in earlier boots
    std::string lastFrame, lastMeaning;  // the last frame the receiver decoded in any boot
    std::string message;                 // the last thing the window did on its own (a saved picture)
    std::function<void(Ticks, const std::string&)> boardLog;
    bool stale = false;  // the picture on the screen lags behind `view`

    // State of a boot's process.
    bool inBoot = false;
    Ticks syncDue = 0;  // when the next look at the board is due
    vmcu::Event syncEvent{[this] { sync(); }};
    vmcu::Event stopEvent{[] { vmcu::mcu().stop(vmcu::StopReason::TimeLimit); }};
};

Window::Impl::~Impl() {
    if (inBoot) return;  // the boot's process leaves SDL and the shared block to the board process
    // Audio goes first, so that the callback no longer uses `tone` while the rest is torn down;
    // then the texture, renderer and window, each before what it was made from.
    if (audio) SDL_CloseAudioDevice(audio);
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (sdlWindow) SDL_DestroyWindow(sdlWindow);
    if (sdlStarted) SDL_Quit();
    for (int fd : {up[0], up[1], down[0], down[1]})
        if (fd >= 0) ::close(fd);
    if (shared) {
        // The object was built in the mapping with placement new, so its destructor has to be
        // called by hand before the memory goes.
        shared->~Shared();
        munmap(shared, sizeof(Shared));
    }
}

// Returns an empty string on success, else the reason. A failure halfway needs no clean-up here:
// the destructor releases whatever had been made by then.
std::string Window::Impl::open() {
    // A shared anonymous mapping stays the same memory in a process forked later, where ordinary
    // memory would be copied. The block and the pipes must therefore exist before a boot is
    // forked.
    void* block = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return "window: no shared memory";
    shared = new (block) Shared{};
    if (pipe(up) != 0 || pipe(down) != 0) return "window: no pipes";
    // One entry for each key, none held; setKey and draw index it by the key's number.
    keySources.assign(panel.keys.size(), 0);
    if (panel.panel) {
        panelWidth = panel.panel->width();
        panelHeight = panel.panel->height();
    }
    if (std::string error = Canvas::openFonts(); !error.empty()) return error;

    const char* display = std::getenv("DISPLAY");
    const std::string where = display && *display ? std::string(" '") + display + "'" : "";
    if (SDL_Init(SDL_INIT_VIDEO | (options.mute ? 0 : SDL_INIT_AUDIO)) != 0)
        return "--window: cannot open the display" + where + ": " + SDL_GetError();
    sdlStarted = true;
    // Without a display server SDL falls back to drawing in memory, where nobody sees the window: only
    // wanted when asked for by name.
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // SDL returns null when no driver is in use, and a std::string must not be built from null.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const bool inMemory = driver == "offscreen" || driver == "dummy";
    if (inMemory && !(asked && *asked))
        return "--window: cannot open the display" + where +
               ": no display server answers there (check DISPLAY, or set SDL_VIDEODRIVER=offscreen to draw "
               "the window without one)";
    SDL_Rect room{0, 0, 0, 0};
    // In memory, or when the bounds cannot be read, the room is 1048576 pixels each way, so in
    // practice only kMaxScale limits the scale.
    if (inMemory || SDL_GetDisplayUsableBounds(0, &room) != 0) room = {0, 0, 1 << 20, 1 << 20};
    // Sets `width`, `height` and the canvas as well, which the renderer and the texture below
    // depend on.
    const Size size = fit(room.w, room.h);
    sdlWindow = SDL_CreateWindow(panel.title.empty() ? "virtual board" : panel.title.c_str(),
                                 SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, size.w, size.h, 0);
    if (!sdlWindow) return std::string("window: ") + SDL_GetError();
    renderer = SDL_CreateRenderer(sdlWindow, -1, 0);
    // A second try with drawing in software, for hosts where the default renderer cannot be made.
    if (!renderer) renderer = SDL_CreateRenderer(sdlWindow, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return std::string("window: ") + SDL_GetError();
    // Drawn at its own size and shown reduced when even scale 1 does not fit; clicks come back in its own
    // coordinates.
    SDL_RenderSetLogicalSize(renderer, width, height);
    // The format has the canvas's byte order, red first, so present can hand its bytes over as
    // they are. Streaming, because the content changes with each picture.
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!texture) return std::string("window: ") + SDL_GetError();
    if (!options.mute) {
        SDL_AudioSpec want{}, have{};
        want.freq = 44100;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512;
        want.callback = &Tone::fill;
        want.userdata = &tone;
        // The last 0 allows no changes to the format: SDL converts if the device differs, and
        // Tone::fill can count on 44100 Hz, 16 bits and one channel. Failing to get sound is not
        // an error; the window opens and says so.
        audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (audio)
            SDL_PauseAudioDevice(audio, 0);
        else
            message = "no sound: " + std::string(SDL_GetError());
    }
    // Gives the first pictures something to show before any boot has reported: the panel without
    // power.
    window::capture(panel, false, view);
    // Starts the pace afresh, so that the wall-clock time spent opening the window is not granted
    // to the board.
    pace.anchor(due);
    return {};
}

// Tries scales by really laying them out, so each trial overwrites the areas, `width` and
// `height`. Whatever was tried before, the last layout must be that of the scale chosen.
Window::Impl::Size Window::Impl::fit(int roomWidth, int roomHeight) {
    auto fits = [&](int s) {
        layout(s);
        return width <= roomWidth && height <= roomHeight;
    };
    // Scale 1 is taken without a test; whether even that fits is found out further down.
    int largest = 1;
    while (largest < kMaxScale && fits(largest + 1)) ++largest;
    int s = options.scale > 0 ? options.scale : largest;
    if (options.scale > largest) {
        // Laid out only so that the message can give the size this scale would need.
        layout(options.scale);
        std::fprintf(stderr, "window: --scale %d needs %d x %d pixels, the screen has %d x %d: scale %d\n",
                     options.scale, width, height, roomWidth, roomHeight, largest);
        s = largest;
    }
    // Also puts back the layout of the chosen scale after the trials, before the canvas takes its
    // size from it.
    const bool fitsAtAll = fits(s);
    scale = s;
    canvas = std::make_unique<Canvas>(width, height);
    if (fitsAtAll) return {width, height};
    // The tighter direction decides, which keeps the proportions: 1000 x 800 in a room of 500 x
    // 600 has ratios 0.5 and 0.75, so it is shown at 500 x 400.
    const double shrink =
        std::min(static_cast<double>(roomWidth) / width, static_cast<double>(roomHeight) / height);
    const Size reduced{std::max(1, static_cast<int>(width * shrink)),
                       std::max(1, static_cast<int>(height * shrink))};
    std::fprintf(stderr, "window: %d x %d pixels even at scale 1, the screen has %d x %d: shown at %d x %d\n",
                 width, height, roomWidth, roomHeight, reduced.w, reduced.h);
    return reduced;
}

// Places two columns, the panel and light bar on the left and the keypad, lamps, controls and
// receiver on the right, with the console and status across the full width below. Only the panel
// and the receiver's lamps grow with `s`. A 320 x 240 panel at scale 2 is 640 wide from x = 12,
// the right column starts at 12 + 640 + 24 = 676, and the window is 676 + 352 + 12 = 1040 wide.
void Window::Impl::layout(int s) {
    const int top = kMargin + 32;
    panelArea = {kMargin, top, panelWidth * s, panelHeight * s};
    const int right = panelArea.x + panelArea.w + 2 * kMargin;
    // The receiver's lamps below the panel, at the panel's scale, under a line saying what they do.
    const FrontPanel::Receiver& receiver = panel.receiver;
    // The height stays 0 for a receiver without lamps, which is how drawLightBar knows to draw
    // nothing.
    lightBarArea = {kMargin, panelArea.y + panelArea.h + kMargin, panelArea.w, 0};
    if (!receiver.lamps.empty()) lightBarArea.h = 28 + receiver.height * s + 8;
    const int barLeft = lightBarArea.x + (lightBarArea.w - receiver.width * s) / 2,
              barTop = lightBarArea.y + 28;
    barLampAreas.clear();
    for (const auto& l : receiver.lamps)
        barLampAreas.push_back({barLeft + l.x * s, barTop + l.y * s, l.w * s, l.h * s});
    const int leftBottom = lightBarArea.y + lightBarArea.h;

    int rows = 0;
    // The highest row in use counts, not the number of keys, so gaps in the grid keep their place.
    // Four rows make 4 * 58 - 8 = 224 pixels.
    for (const auto& k : panel.keys) rows = std::max(rows, k.row + 1);
    keypadArea = {right, top, kColumnW, rows * (kKeyH + kKeyGap) - kKeyGap};
    keyAreas.clear();
    for (const auto& k : panel.keys)
        keyAreas.push_back(
            {right + k.column * (kKeyW + kKeyGap), top + k.row * (kKeyH + kKeyGap), kKeyW, kKeyH});
    int y = keypadArea.y + keypadArea.h + kMargin;
    lampsArea = {right, y, kColumnW, 24};
    y += lampsArea.h + kMargin;
    // One row for each switch and level. The step of kRowH + 6 is the one draw advances by, so the
    // two must change together.
    controlsArea = {right, y, kColumnW,
                    static_cast<int>(panel.switches.size() + panel.levels.size()) * (kRowH + 6)};
    y += controlsArea.h + kMargin / 2;
    receiverArea = {right, y, kColumnW, receiver.name.empty() ? 0 : 4 * kLine + 16};
    y += receiverArea.h;

    width = right + kColumnW + kMargin;
    // Whichever column reaches lower decides where the console begins.
    const int below = std::max(leftBottom, y) + kMargin;
    consoleArea = {kMargin, below, width - 2 * kMargin, 8 + kLine + kConsoleLines * kConsoleLine + 8};
    statusArea = {kMargin, consoleArea.y + consoleArea.h + kMargin, width - 2 * kMargin, 28};
    height = statusArea.y + statusArea.h + kMargin;
    clockArea = {width / 2, kMargin, width / 2 - kMargin, 24};
}

// Redraws everything from `view`, and rebuilds `buttons` along with it, so that a click is tested
// against what the last picture showed. It only fills the canvas; present brings that to the
// screen.
void Window::Impl::draw() {
    Canvas& c = *canvas;
    buttons.clear();
    c.fill({0, 0, width, height}, kGround);
    c.text(kMargin, kMargin, panel.title, kText, FontSize::Title);

    // The panel in its bezel.
    c.fill({panelArea.x - 6, panelArea.y - 6, panelArea.w + 12, panelArea.h + 12}, kBezel);
    // The glass is packed by the snapshot's own width, so it is copied only when that agrees with
    // the size the layout was made for.
    if (view.width == panelWidth && view.height == panelHeight)
        c.blit(panelArea.x, panelArea.y, view.glass, panelWidth, panelHeight, scale);
    if (!view.running) c.centredText(panelArea, "no power", kDim);

    drawLightBar();

    // The keypad; the keys glow while their back-light is lit.
    bool keysLit = false;
    // Bit i of the snapshot's masks belongs to entry i of the panel's list; lamps, keys and
    // switches are all read this way.
    for (std::size_t i = 0; i < panel.lamps.size(); ++i)
        if (panel.lamps[i].lightsKeys && (view.lamps >> i & 1)) keysLit = true;
    for (std::size_t i = 0; i < panel.keys.size(); ++i) {
        const Rect r = keyAreas[i];
        // A key shows as pressed when the board reports it or when it is held here, so a press is
        // seen at once, even while paused with no grant to carry it over.
        const bool down = view.keys >> i & 1 || keySources[i];
        c.fill(r, down ? kKeyPressed : kKeyFace);
        c.frame(r, keysLit ? 0x7CE07C : kEdge, keysLit ? 2 : 1);
        c.centredText({r.x, r.y + 4, r.w, 24}, panel.keys[i].name, keysLit ? 0xFFFFFF : 0xC8C8C8);
        c.centredText({r.x, r.y + 28, r.w, 16}, "[" + panel.keys[i].shortcut + "]", kDim, FontSize::Small);
        // No action, only the key's number: a key has to stay down as long as the mouse button, so
        // handleEvents treats it apart.
        buttons.push_back({r, {}, static_cast<int>(i)});
    }

    // Lamps and the sounder.
    int x = lampsArea.x;
    const int cy = lampsArea.y + lampsArea.h / 2;
    const int smallTop = cy - Canvas::lineHeight(FontSize::Small) / 2;
    for (std::size_t i = 0; i < panel.lamps.size(); ++i) {
        const bool lit = view.lamps >> i & 1;
        c.disc(x + 8, cy, 8, lit ? panel.lamps[i].colour : 0x3A3D44);
        // text returns where the name ended, so each lamp starts 14 pixels after the one before,
        // however long its name.
        x = c.text(x + 20, smallTop, panel.lamps[i].name, lit ? kText : kDim, FontSize::Small) + 14;
    }
    if (panel.toneHz) {
        const bool sounding = view.hz > 0;
        c.disc(x + 8, cy, 8, sounding ? kAccent : 0x3A3D44);
        c.text(x + 20, smallTop, sounding ? "buzzer " + fixed(view.hz, 0) + " Hz" : "buzzer",
               sounding ? kText : kDim, FontSize::Small);
    }

    // Controls: switches, then levels.
    int y = controlsArea.y;
    for (std::size_t i = 0; i < panel.switches.size(); ++i, y += kRowH + 6) {
        const auto& sw = panel.switches[i];
        const bool on = view.switches >> i & 1;
        const Rect r{controlsArea.x, y, kColumnW, kRowH};
        c.fill(r, on ? 0x35553A : kKeyFace);
        c.frame(r, kEdge);
        c.text(r.x + 10, r.y + (r.h - kLine) / 2, sw.name + ": " + (on ? "on" : "off"), kText);
        const std::string shortcut = "[" + sw.shortcut + "]";
        c.text(r.x + r.w - 10 - Canvas::textWidth(shortcut, FontSize::Small),
               r.y + (r.h - Canvas::lineHeight(FontSize::Small)) / 2, shortcut, kDim, FontSize::Small);
        // The index is captured by value, because the action runs long after this loop has ended.
        buttons.push_back({r, [this, i] { toggleSwitch(i); }});
    }
    for (std::size_t i = 0; i < panel.levels.size(); ++i, y += kRowH + 6) {
        const auto& lv = panel.levels[i];
        const Rect minus{controlsArea.x, y, 70, kRowH}, plus{controlsArea.x + kColumnW - 70, y, 70, kRowH};
        for (const auto& [r, label, key] :
             {std::tuple{minus, "-", lv.downShortcut}, std::tuple{plus, "+", lv.upShortcut}}) {
            c.fill(r, kKeyFace);
            c.frame(r, kEdge);
            c.text(r.x + 10, r.y + (r.h - kLine) / 2, label, kText);
            c.text(r.x + 26, r.y + (r.h - Canvas::lineHeight(FontSize::Small)) / 2, "[" + key + "]", kDim,
                   FontSize::Small);
        }
        // The label takes what the two 70-pixel buttons leave: 352 - 140 = 212 pixels.
        c.centredText({minus.x + minus.w, y, kColumnW - 140, kRowH},
                      lv.name + " " + fixed(view.levels[i], 0) + " " + lv.unit, kText);
        buttons.push_back({minus, [this, i] { stepLevel(i, -1); }});
        buttons.push_back({plus, [this, i] { stepLevel(i, +1); }});
    }

    // What the receiver last decoded.
    if (receiverArea.h > 0) {
        c.fill(receiverArea, kBox);
        c.frame(receiverArea, kEdge);
        const int lx = receiverArea.x + 10;
        const int ly = receiverArea.y + 8;
        c.text(lx, ly, panel.receiver.name + " receiver", kAccent);
        if (lastFrame.empty()) {
            c.text(lx, ly + kLine, "no frame received", kDim);
        } else {
            c.text(lx, ly + kLine, "frame  " + lastFrame, kText);
            c.text(lx, ly + 2 * kLine, lastMeaning, kText);
            // The boot's own count starts again with each boot, so the earlier boots' total is
            // added.
            c.text(lx, ly + 3 * kLine, "frames " + std::to_string(framesBefore + view.frames), kText);
        }
    }

    // The console's recent text, wrapped; the protocols' bytes in hexadecimal.
    c.fill(consoleArea, kBox);
    c.frame(consoleArea, kEdge);
    c.text(consoleArea.x + 10, consoleArea.y + 6, "serial console", kAccent);
    // At least 1, since without a measured width the division below would be by zero.
    const int charWidth = std::max(1, Canvas::textWidth("M", FontSize::Fixed));
    const std::size_t columns = static_cast<std::size_t>((consoleArea.w - 20) / charWidth);
    // This counts the bytes ever written, while the block keeps only the last kConsoleBytes of
    // them in a ring. When five more than that have been written, `first` is 5, and the walk goes
    // from slot 5 round to slot 4, oldest byte first.
    const std::uint64_t written = shared->consoleWritten;
    const std::uint64_t first = written > window::kConsoleBytes ? written - window::kConsoleBytes : 0;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(written - first));
    for (std::uint64_t i = first; i < written; ++i)
        bytes.push_back(static_cast<std::uint8_t>(shared->console[i % window::kConsoleBytes]));
    const std::vector<window::ConsoleLine> lines = window::consoleLines(bytes, columns, kConsoleLines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int lx = consoleArea.x + 10;
        for (const window::ConsoleRun& run : lines[i])
            lx = c.text(lx, consoleArea.y + 8 + kLine + static_cast<int>(i) * kConsoleLine, run.text,
                        run.bytes ? kBytes : kText, FontSize::Fixed);
    }

    // Virtual time and its controls.
    x = statusArea.x;
    // Places a button as wide as its label at `x` and moves `x` past it, so the calls below also
    // set the order from left to right.
    auto button = [&](const std::string& label, std::function<void()> action) {
        const Rect r{x, statusArea.y, 16 + Canvas::textWidth(label, FontSize::Large), statusArea.h};
        c.fill(r, kKeyFace);
        c.frame(r, kEdge);
        c.centredText(r, label, kText);
        buttons.push_back({r, std::move(action)});
        x += r.w + 6;
    };
    // `due` is read when the button is clicked, not when it is drawn, so the pace goes on from the
    // board's latest stopping place.
    button(pace.paused() ? "[Space] run" : "[Space] pause", [this] { pace.togglePause(due); });
    button("[.] step", [this] { pace.step(due); });
    button("[-] slower", [this] { pace.slower(due); });
    button("[+] faster", [this] { pace.faster(due); });
    button("[F12] save panel", [this] { savePanel(); });
    // Virtual time and pace, top right.
    const std::string status = clockText();
    c.text(clockArea.x + clockArea.w - Canvas::textWidth(status, FontSize::Fixed), clockArea.y + 4, status,
           pace.paused() ? kAccent : kText, FontSize::Fixed);
    if (!message.empty())
        c.text(consoleArea.x + consoleArea.w - 10 - Canvas::textWidth(message, FontSize::Small),
               consoleArea.y + 8, message, kDim, FontSize::Small);
}

std::string Window::Impl::clockText() const {
    std::string status = "t " + fixed(vmcu::toSeconds(now), 3) + " s   speed " + pace.speedText();
    if (pace.paused()) status += "   paused";
    return status;
}

void Window::Impl::drawLightBar() {
    const FrontPanel::Receiver& receiver = panel.receiver;
    if (lightBarArea.h == 0) return;
    Canvas& c = *canvas;
    c.fill(lightBarArea, kBox);
    c.frame(lightBarArea, kEdge);
    // Both of the receiver's functions may be unset, and calling an empty std::function would
    // throw.
    c.text(lightBarArea.x + 10, lightBarArea.y + 6,
           receiver.name + ": " + (receiver.state ? receiver.state() : std::string()), kText);
    const std::vector<std::uint32_t> colours =
        receiver.lampColours ? receiver.lampColours(now) : std::vector<std::uint32_t>{};
    for (std::size_t i = 0; i < barLampAreas.size(); ++i) {
        const Rect r = barLampAreas[i];
        // A lamp without a colour in the list counts as 0, and 0 is drawn as a dark lamp rather
        // than as black.
        const std::uint32_t colour = i < colours.size() ? colours[i] : 0;
        c.fill(r, colour ? colour : kLampDark);
        c.frame(r, kEdge);
    }
}

// Draws `view` and puts it on the screen. The tone changes here too, so sound and picture follow
// the same snapshot, and pausing silences the buzzer although the board still has it on.
void Window::Impl::present() {
    draw();
    SDL_UpdateTexture(texture, nullptr, canvas->picture().rgb.data(), width * 3);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    tone.hz = pace.paused() ? 0 : view.hz;
    lastFrameWall = wallNs();
    stale = false;
}

// What the window shows, read back from the renderer. An unpaced run skips pictures, so a stale
// one is drawn first. When the output has another size than the layout, or reading back fails, the
// canvas is returned, which is in the layout's coordinates.
RgbPicture Window::Impl::picture() {
    if (stale) present();
    int shownWidth = 0, shownHeight = 0;
    SDL_GetRendererOutputSize(renderer, &shownWidth, &shownHeight);
    if (shownWidth != width || shownHeight != height) return canvas->picture();  // shown reduced
    RgbPicture p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, p.rgb.data(), width * 3) != 0)
        return canvas->picture();
    return p;
}

void Window::Impl::command(Command c) {
    window::apply(panel, c);  // the board process knows the inputs too, for the boots to come
    // A running boot has its own copy of the board, so the change made above does not reach it; it
    // gets the input with its next grant.
    pending.push_back(c);
}

// Tells the board only when a key goes from held by nobody to held, or back. With keyboard (1) and
// mouse (2) both on a key its sources are 3; letting go of the mouse leaves 1 and sends nothing,
// and letting go of the keyboard leaves 0 and sends the release.
void Window::Impl::setKey(int key, unsigned source, bool isDown) {
    const bool was = keySources[key] != 0;
    keySources[key] = isDown ? keySources[key] | source : keySources[key] & ~source;
    if (was != (keySources[key] != 0))
        command({Command::Kind::Key, static_cast<std::uint8_t>(key), isDown ? 1.0 : 0.0});
}

void Window::Impl::toggleSwitch(std::size_t i) {
    // Reads this process's own board, which command keeps up to date, so two clicks before the
    // next grant cancel out instead of both switching the same way.
    const bool on = !panel.switches[i].on();
    command({Command::Kind::Switch, static_cast<std::uint8_t>(i), on ? 1.0 : 0.0});
}

void Window::Impl::stepLevel(std::size_t i, int direction) {
    const auto& lv = panel.levels[i];
    // The last step is cut short at the limit: from 95 with a step of 10 and a maximum of 100 it
    // goes to 100.
    const double v = std::clamp(lv.value() + direction * lv.step, lv.min, lv.max);
    command({Command::Kind::Level, static_cast<std::uint8_t>(i), v});
}

// Clears only the keyboard's bit, so a key that the mouse also holds stays pressed.
void Window::Impl::releaseKeyboardKeys() {
    for (std::size_t i = 0; i < keySources.size(); ++i)
        if (keySources[i] & 1) setKey(static_cast<int>(i), 1, false);
}

void Window::Impl::savePanel() {
    // The next free number; the glass as the screenshot word writes it, and the panel's memory beside it.
    for (int n = 1; n < 10000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "panel-%03d.png", n);
        struct stat st;
        // The name is taken, so try the next number; earlier pictures are not overwritten. Only
        // the glass's name is looked at.
        if (::stat(name, &st) == 0) continue;
        const std::size_t size = 3 * static_cast<std::size_t>(view.width) * view.height;
        const RgbPicture glass{view.width, view.height, {view.glass, view.glass + size}};
        const RgbPicture memory{view.width, view.height, {view.memory, view.memory + size}};
        // Drops the four characters of ".png": panel-001.png goes with panel-001-memory.png.
        const std::string memoryName = std::string(name, std::strlen(name) - 4) + "-memory.png";
        auto log = [this](const std::string& line) {
            if (boardLog) boardLog(now, "window: " + line);
        };
        // The memory is written only if the glass was, and the message reports success only for
        // both.
        const bool saved = saveScreenshot(name, glass, log) && saveScreenshot(memoryName, memory, log);
        message = saved ? std::string("saved ") + name + " and " + memoryName : "screenshot not written";
        return;
    }
}

// The panel's own shortcuts are looked up before the window's, keypad keys first, then switches
// and levels. A board that uses Space or F12 itself therefore takes that key away from the window.
void Window::Impl::keyEvent(const SDL_KeyboardEvent& e, bool isDown) {
    // A held key repeats its press; without this a switch would flip back and forth and levels
    // would run on.
    if (e.repeat) return;
    const std::string name = SDL_GetKeyName(e.keysym.sym);
    for (std::size_t i = 0; i < panel.keys.size(); ++i)
        if (sameName(name, panel.keys[i].shortcut.c_str())) return setKey(static_cast<int>(i), 1, isDown);
    // Only keypad keys have a release that matters; everything below acts once, on the press.
    if (!isDown) return;
    for (std::size_t i = 0; i < panel.switches.size(); ++i)
        if (sameName(name, panel.switches[i].shortcut.c_str())) return toggleSwitch(i);
    for (std::size_t i = 0; i < panel.levels.size(); ++i) {
        if (sameName(name, panel.levels[i].downShortcut.c_str())) return stepLevel(i, -1);
        if (sameName(name, panel.levels[i].upShortcut.c_str())) return stepLevel(i, +1);
    }
    switch (e.keysym.sym) {
        case SDLK_SPACE:
            pace.togglePause(due);
            break;
        case SDLK_PERIOD:
        case SDLK_KP_PERIOD:
            pace.step(due);
            break;
        case SDLK_MINUS:
        case SDLK_KP_MINUS:
            pace.slower(due);
            break;
        case SDLK_PLUS:
        // On many layouts plus is the shifted equals key, so this makes it work without Shift.
        case SDLK_EQUALS:
        case SDLK_KP_PLUS:
            pace.faster(due);
            break;
        case SDLK_F12:
            savePanel();
            break;
        default:
            break;
    }
}

// Takes in all that is waiting and returns without blocking. Inputs to the board go through
// command, while pause, step and speed act on the pace at once.
void Window::Impl::handleEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                closed = true;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed = true;
                // Key releases go elsewhere while the window is not in front.
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) releaseKeyboardKeys();
                break;
            case SDL_KEYDOWN:
                keyEvent(e.key, true);
                break;
            case SDL_KEYUP:
                keyEvent(e.key, false);
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button != SDL_BUTTON_LEFT) break;
                // These are the areas of the last picture drawn; the first one that contains the
                // click takes it.
                for (const Button& b : buttons) {
                    if (!b.area.contains(e.button.x, e.button.y)) continue;
                    if (b.key >= 0) {
                        // Remembered so that the release reaches this key even when the mouse has
                        // moved off it in the meantime.
                        mouseKey = b.key;
                        setKey(b.key, 2, true);
                    } else if (b.action) {
                        b.action();
                    }
                    break;
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && mouseKey >= 0) {
                    setKey(mouseKey, 2, false);
                    mouseKey = -1;
                }
                break;
            default:
                break;
        }
    }
}

Ticks Window::Impl::nextGrant() {
    const std::int64_t wait = pace.wait(lastFrameWall);
    // Rounded up to whole milliseconds, as rounding down would wake before the picture is due:
    // 16,666,667 ns becomes 17 ms.
    if (wait > 0) SDL_Delay(static_cast<Uint32>((wait + 999'999) / 1'000'000));
    // Asked for after the sleep, so that the grant covers the time slept.
    return pace.grant(due);
}

// Takes up a new `view`: keeps the last frame, draws if it is time to, and tells the observer
// whether or not anything was drawn.
void Window::Impl::shown() {
    // A boot that has decoded nothing yet leaves the earlier boot's last frame in place.
    if (view.frames > 0) {
        lastFrame = view.lastFrame;
        lastMeaning = view.lastMeaning;
    }
    // Unpaced, the board goes faster than anyone can watch: a picture at most every 1/60 s of the wall clock
    // (and whenever someone asks for one).
    stale = true;
    if (pace.speed() != 0 || pace.paused() || wallNs() - lastFrameWall >= WindowPace::kFrameNs) present();
    if (observer) observer(*owner, now);
}

// Returns the byte the boot sent, or sets `exited` and `status` when it ended without one. This
// process holds the pipe's writing end open too, so a dead boot shows up through waitpid and not
// as an end of file.
char Window::Impl::waitForBoot(pid_t pid, int& status, bool& exited) {
    for (;;) {
        // The pipe is looked at before the process, so an 'E' sent just before the exit is
        // normally read first. The wait ends after 50 ms so that the window is attended to.
        pollfd p{up[0], POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            char c = 0;
            if (::read(up[0], &c, 1) == 1) return c;
        }
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            return 0;
        }
        // Keep the window alive (moved, uncovered) while the boot works.
        SDL_PumpEvents();
    }
}

// Serves one boot from its first sync to its end and returns its wait status. Each round is one
// byte from the boot, one new `view` and, unless it was the last, one grant in reply.
int Window::Impl::serveBoot(pid_t pid) {
    int status = 0;
    bool exited = false;
    for (;;) {
        const char c = waitForBoot(pid, status, exited);
        if (exited) return status;
        // After 'S' the boot is blocked until it gets its 'G', so the snapshot does not change
        // while it is copied.
        view = shared->snapshot;
        now = view.now;
        due = view.due;
        if (c == 'E') {
            shown();
            // Moved over only after the last picture, and then zeroed, since draw adds the two: 3
            // earlier frames and 2 from this boot show as 5 both before and after.
            framesBefore += view.frames;
            view.frames = 0;
            waitpid(pid, &status, 0);
            return status;
        }
        // The boot waits for its next grant.
        shown();
        Ticks grant = now;
        // Goes round until there is time to give: while paused the grant does not move on, and the
        // loop keeps handling events and drawing until a step, a run or the closing of the window.
        while (grant <= now && !closed) {
            handleEvents();
            if (closed) break;
            grant = nextGrant();
            if (grant > now) break;
            // Paused: inputs wait for the next grant.
            present();
            if (observer) observer(*owner, now);
        }
        std::copy(pending.begin(), pending.end(), shared->commands);
        shared->commandCount =
            static_cast<std::uint32_t>(std::min<std::size_t>(pending.size(), window::kMaxCommands));
        pending.clear();
        // On closing, the loop above ends with nothing granted, yet the boot still gets its 'G':
        // it is blocked on the pipe and has to wake to see `stop`.
        shared->stop = closed;
        shared->grant = std::max(grant, now);
        const char go = 'G';
        // Sent last: the boot reads the commands, `stop` and `grant` as soon as this byte arrives.
        if (::write(down[1], &go, 1) != 1) return status;
    }
}

// Lets virtual time pass at the pace with no boot running, until power comes, the window is closed
// or `limit` is reached, and returns the time it got to.
Ticks Window::Impl::whileOff(Ticks from, Ticks limit) {
    now = due = from;
    for (;;) {
        window::capture(panel, false, view);
        view.now = view.due = now;
        shown();
        handleEvents();
        pending.clear();  // applied to the board already
        // Checked right after the events and before any new grant, so the time returned is the one
        // at which the power was switched on.
        if (closed || board.externalPower()) return now;
        const Ticks grant = nextGrant();
        // Cut at `limit`, so a slice that reaches beyond it does not carry the board past it.
        // While paused the grant equals `now` and the time stands still.
        if (grant > now) now = due = std::min(grant, limit);
        if (now >= limit) return now;
    }
}

void Window::Impl::publish(bool running) {
    window::capture(panel, running, shared->snapshot);
}

// Runs in the boot's process. `inBoot` keeps this copy's destructor away from the SDL objects and
// the shared block, and the sync at once makes the board wait for its first grant before it runs
// on.
void Window::Impl::bootStarted() {
    inBoot = true;
    syncDue = vmcu::now();
    sync();
}

// The boot's half of the exchange with serveBoot: report, wait, take in the inputs, and schedule
// the next look at the granted time. Virtual time stands still while it blocks here.
void Window::Impl::sync() {
    publish(true);
    // The time this look was scheduled for, which may lie before the time it really ran. If it was
    // due at 100 and ran at 103, the window shows 103 and the pace counts on from 100, so the
    // overrun does not add up.
    shared->snapshot.due = syncDue;
    const char ready = 'S';
    char go = 0;
    // The snapshot must be complete before this byte goes out. On failure _exit ends the process
    // without running the destructors and exit handlers it was forked with.
    if (::write(up[1], &ready, 1) != 1 || ::read(down[0], &go, 1) != 1) _exit(1);
    const std::uint32_t count = std::min<std::uint32_t>(shared->commandCount, window::kMaxCommands);
    for (std::uint32_t i = 0; i < count; ++i) window::apply(panel, shared->commands[i]);
    // No further sync is scheduled after a stop, so the boot does not wait again for a grant.
    if (shared->stop)
        stopEvent.scheduleAt(vmcu::now());
    else {
        // At least one tick ahead, as an event scheduled for the present time would fire again
        // without the board having moved.
        syncDue = std::max(shared->grant, vmcu::now() + 1);
        syncEvent.scheduleAt(syncDue);
    }
}

Window::Window(Board& board, const WindowOptions& options, Observer observer)
    : impl_(std::make_unique<Impl>(board, options, std::move(observer))) {
    // The observer is handed the Window, not the Impl, so the way back has to be set before
    // anything is shown.
    impl_->owner = this;
}

Window::~Window() = default;

std::string Window::open() {
    return impl_->open();
}

// Optional: without a log, saving a picture only leaves its message in the window.
void Window::setBoardLog(std::function<void(vmcu::Ticks, const std::string&)> log) {
    impl_->boardLog = std::move(log);
}

void Window::bootStarted() {
    impl_->bootStarted();
}

// Appends to the ring that draw reads. The count goes on rising and only the slot wraps, so the
// reader can tell how much is there and which byte is oldest. open must have made the shared
// block.
void Window::consoleByte(std::uint8_t byte) {
    Shared& s = *impl_->shared;
    s.console[s.consoleWritten % window::kConsoleBytes] = static_cast<char>(byte);
    ++s.consoleWritten;
}

// Reports the final state and lets serveBoot finish. The sync is cancelled first, because after
// 'E' nobody answers with a grant and another sync would block for good.
void Window::bootEnded() {
    impl_->syncEvent.cancel();
    impl_->publish(true);
    const char end = 'E';
    if (::write(impl_->up[1], &end, 1) != 1) _exit(1);
}

int Window::serveBoot(pid_t boot) {
    return impl_->serveBoot(boot);
}

vmcu::Ticks Window::whileOff(vmcu::Ticks now, vmcu::Ticks limit) {
    return impl_->whileOff(now, limit);
}

bool Window::ended() const {
    return impl_->closed;
}

// Const for the caller, but it may draw and present first when the screen lags behind.
RgbPicture Window::picture() const {
    return impl_->picture();
}

int Window::scale() const {
    return impl_->scale;
}

// The size on the screen, which is smaller than the layout when the window is shown reduced. The
// areas returned below are in the layout's coordinates.
Rect Window::shownArea() const {
    Rect r;
    if (impl_->sdlWindow) SDL_GetWindowSize(impl_->sdlWindow, &r.w, &r.h);
    return r;
}

Rect Window::panelArea() const {
    return impl_->panelArea;
}

Rect Window::receiverArea() const {
    return impl_->receiverArea;
}

Rect Window::lightBarArea() const {
    return impl_->lightBarArea;
}

// A number out of range throws std::out_of_range, a negative one too, since the cast makes it
// huge.
Rect Window::receiverLampArea(int lamp) const {
    return impl_->barLampAreas.at(static_cast<std::size_t>(lamp));
}

Rect Window::consoleArea() const {
    return impl_->consoleArea;
}

Rect Window::clockArea() const {
    return impl_->clockArea;
}

Rect Window::keyArea(int key) const {
    return impl_->keyAreas.at(static_cast<std::size_t>(key));
}

// Ignores case; with a shortcut used twice the first key wins, as it does in keyEvent. -1 when no
// key has it.
int Window::keyForShortcut(const std::string& name) const {
    const auto& keys = impl_->panel.keys;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (sameName(name, keys[i].shortcut.c_str())) return static_cast<int>(i);
    return -1;
}

void Window::handleEvents() {
    impl_->handleEvents();
}

// Returns null with the reason in `error` when a window makes no sense here. On success the caller
// owns a session that is made but not yet opened: SDL and the shared block come with its open.
std::unique_ptr<LiveSession> openWindow(Board& board, const Options& options, std::string& error) {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !(driver && *driver)) {
        error =
            "--window needs a display, and there is none (DISPLAY is not set): run it on a desktop, or set "
            "SDL_VIDEODRIVER=offscreen to draw the window without one";
        return nullptr;
    }
    // Has to come before the Window is made, whose constructor dereferences the front panel.
    if (!board.frontPanel()) {
        error = "--window: this board has nothing to show in a window";
        return nullptr;
    }
    // A speed of 0 or less becomes 1, so the window starts paced.
    return std::make_unique<Window>(
        board, WindowOptions{options.windowScale, options.mute, options.speed > 0 ? options.speed : 1});
}

}  // namespace vboard
