// A long virtual run of the remote: sessions of seeded random key taps and holds, charger and battery
// changes, temperature swings and serial noise mixed with valid maintenance frames, each session ended by
// the power key or by the battery taken out, and the unit switched on again. Checked: no task-monitor or
// watchdog reset, every valid frame answered correctly, the graphics heap never exhausted, the kernel heap
// stable; reported: the hours soaked, the resets, the heap peaks and each task's stack peak, next to the
// chip's worst case and margin from the chip build's stack report when it is given.
//
//   t60_soak [--hours H | --minutes M] [--seed N] [--chip-stack T60_APP.stack.tsv]
//                                                      exit status 0 when every check holds
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "FreeRTOS.h"
#include "frames.h"
#include "lvgl.h"
#include "remote_run.h"
#include "task.h"

// The firmware's task handles.
extern TaskHandle_t LittleVGL_Task_Handler, DisplayTask_Handler, KeyboardTask_Handler, Led0Task_Handler,
    UartTask_Handler, RF433_Task_Handler;
// The host port: how deep a task's host stack has ever been used, in bytes.
extern "C" size_t uxPortHostStackPeak(TaskHandle_t task);

namespace reliability {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace maint = t60svc::maint;

// A small deterministic generator: the same seed gives the same soak everywhere.
class Random {
  public:
    explicit Random(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return s_;
    }
    unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
    double between(double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(next() % 1000000) / 1e6;
    }

  private:
    std::uint64_t s_;
};

constexpr int kTasks = 6;
const char* const kTaskNames[kTasks] = {"graphics", "display", "keyboard", "led", "uart", "rf"};
const char* const kFirmwareTaskNames[kTasks] = {"little_vgl_task", "display_task", "Keyboard_task",
                                                "led0_task",       "Uart_task",    "RF433_task"};
const unsigned kChipStackBytes[kTasks] = {4096, 4096, 1024, 1024, 1536, 1024};

// The chip build's stack report (tools/stack_report): task name -> worst case and stack size in bytes.
struct ChipStack {
    long worst, size;
};
std::map<std::string, ChipStack> readChipStacks(const std::string& path) {
    std::map<std::string, ChipStack> stacks;
    std::ifstream in(path);
    std::string name;
    ChipStack s;
    while (std::getline(in, name, '\t') && in >> s.worst >> s.size) {
        stacks[name] = s;
        in >> std::ws;
    }
    return stacks;
}

TaskHandle_t taskHandle(int i) {
    TaskHandle_t handles[kTasks] = {LittleVGL_Task_Handler, DisplayTask_Handler, KeyboardTask_Handler,
                                    Led0Task_Handler,       UartTask_Handler,    RF433_Task_Handler};
    return handles[i];
}

// What the probes saw in every boot, in memory the boots share with this process.
struct Observed {
    unsigned probes;
    std::uint32_t gfxTotal, gfxPeak, gfxSmallestBiggestFree;
    std::size_t heapFreeLow, heapFreeHigh, heapMinEver;
    std::size_t stackPeak[kTasks];
};

Observed& observed() {
    static Observed* shared = [] {
        void* p = mmap(nullptr, sizeof(Observed), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        auto* o = new (p) Observed{};
        o->gfxSmallestBiggestFree = 0xFFFFFFFFu;
        o->heapFreeLow = static_cast<std::size_t>(-1);
        return o;
    }();
    return *shared;
}

pid_t boardProcess = 0;  // the runner's own process, where no firmware runs

// In a boot whose tasks have run for a while: the heaps and the stacks.
void probe() {
    if (::getpid() == boardProcess) return;  // between boots
    if (xTaskGetSchedulerState() != taskSCHEDULER_RUNNING || xTaskGetTickCount() < 3000) return;
    Observed& o = observed();
    ++o.probes;
    lv_mem_monitor_t m;
    lv_mem_monitor(&m);
    o.gfxTotal = m.total_size;
    if (m.max_used > o.gfxPeak) o.gfxPeak = m.max_used;
    if (m.free_biggest_size < o.gfxSmallestBiggestFree) o.gfxSmallestBiggestFree = m.free_biggest_size;
    const std::size_t free = xPortGetFreeHeapSize();
    if (free < o.heapFreeLow) o.heapFreeLow = free;
    if (free > o.heapFreeHigh) o.heapFreeHigh = free;
    o.heapMinEver = xPortGetMinimumEverFreeHeapSize();
    for (int i = 0; i < kTasks; ++i)
        if (TaskHandle_t t = taskHandle(i)) {
            const std::size_t peak = uxPortHostStackPeak(t);
            if (peak > o.stackPeak[i]) o.stackPeak[i] = peak;
        }
}

struct Frame {
    maint::Request request;
    Bytes expected;  // the reply's data
};

// The soak as a scenario, with the valid frames it sends in order.
struct Plan {
    std::string scenario;
    std::vector<Frame> frames;
    unsigned sessions = 0;
    double end = 0;
};

const char* const kMatrixKeys[] = {"SOS", "CRUISE", "DIY1", "DAY", "NEXT", "DIY2", "BACK", "NIGHT", "DIY3"};
constexpr double kByteSeconds = 10.0 / 115200;

Plan plan(double seconds, std::uint64_t seed, const Bytes& fram) {
    Random rnd(seed);
    Plan p;
    char line[160];
    auto add = [&](double at, const char* text) {
        std::snprintf(line, sizeof line, "%.6f %s\n", at, text);
        p.scenario += line;
    };
    double t = 0;
    bool charger = false;
    while (t + 20 < seconds) {
        ++p.sessions;
        add(t, "press POWER");
        add(t + 1, "release POWER");
        const double end = t + 15 + rnd.between(0, 85);  // the power key needs 10 s of running first
        double at = t + 3;
        while (at < end - 5) {
            const unsigned kind = rnd.below(100);
            char text[64];
            if (kind < 45) {
                std::snprintf(text, sizeof text, "tap %s %.3f", kMatrixKeys[rnd.below(9)],
                              rnd.between(0.05, 0.4));
                add(at, text);
            } else if (kind < 52) {
                std::snprintf(text, sizeof text, "tap %s %.3f", kMatrixKeys[rnd.below(9)],
                              rnd.between(1.0, 2.5));
                add(at, text);
            } else if (kind < 56) {
                add(at, "tap POWER");
            } else if (kind < 61) {
                std::snprintf(text, sizeof text, "battery %u", 3300 + rnd.below(950));
                add(at, text);
            } else if (kind < 66) {
                std::snprintf(text, sizeof text, "temperature %d", static_cast<int>(rnd.below(81)) - 20);
                add(at, text);
            } else if (kind < 70) {
                charger = !charger;
                add(at, charger ? "charger on" : "charger off");
            } else {
                // Noise that no dialect takes, then, after a frame end, a valid request.
                Bytes noise(rnd.below(8) == 0 ? 2000 + rnd.below(1200) : 1 + rnd.below(300));
                for (auto& b : noise) b = static_cast<std::uint8_t>(rnd.next());
                while (noise[0] == 0xAA || noise[0] == 'G') noise[0] = static_cast<std::uint8_t>(rnd.next());
                p.scenario += serialLine(at, noise);
                at += static_cast<double>(noise.size()) * kByteSeconds + 0.06;
                Frame f;
                const unsigned which = rnd.below(3);
                if (which == 0) {
                    const auto addr = static_cast<std::uint16_t>(rnd.below(1024));
                    const auto len = static_cast<std::uint16_t>(1 + rnd.below(std::min(256u, 1024u - addr)));
                    f.request = maint::framRead(addr, len);
                    f.expected.assign(fram.begin() + addr, fram.begin() + addr + len);
                } else if (which == 1) {
                    f.request = maint::norReadPage(static_cast<std::uint16_t>(rnd.below(8160)));
                    f.expected.assign(maint::kPageSize, 0xFF);  // everything but the record is erased
                } else {
                    f.request = maint::norStatus();
                    f.expected = {0x00, 0x56, 0x40, 0x15, 0x00};
                }
                p.scenario += serialLine(at, maint::encode(f.request));
                at += static_cast<double>(maint::encode(f.request).size()) * kByteSeconds;
                p.frames.push_back(f);
            }
            at += rnd.between(0.3, 3.0);
        }
        if (rnd.below(3) == 0) {
            // The battery out and back: the unit is off until the power key.
            add(end, "supply off");
            add(end + 1, "supply on");
            t = end + 2 + rnd.between(0, 5);
        } else {
            // Switched off with the power key, off the charger (on it the unit stays powered).
            if (charger) add(end - 1, "charger off");
            charger = false;
            add(end, "press POWER");
            add(end + 3, "release POWER");
            t = end + 8 + rnd.between(0, 5);
        }
    }
    p.end = t;
    return p;
}

int soak(double seconds, std::uint64_t seed, const std::string& chipStackTable) {
    boardProcess = ::getpid();
    observed();  // mapped here, before the boots, so that they share it
    vboard::t60::Board board;
    Bytes fram(vdev::Fram::kSize);
    for (std::size_t i = 0; i < fram.size(); ++i) fram[i] = static_cast<std::uint8_t>(i * 7 + 3);
    std::memcpy(board.fram->data(), fram.data(), fram.size());
    const Plan p = plan(seconds, seed, fram);

    std::vector<vboard::Step> probes;
    for (double at = 5; at < p.end; at += 5) probes.push_back({vmcu::seconds(at), 0, probe});
    const RemoteResult r = runRemote(board, p.scenario, p.end, probes);
    if (!r.error.empty()) {
        std::fprintf(stderr, "%s\n", r.error.c_str());
        return 2;
    }

    // Every valid frame answered, in order, with the right data.
    const Bytes stream(r.serial.begin(), r.serial.end());
    std::size_t at = 0, answered = 0;
    for (const Frame& f : p.frames) {
        const maint::Decoded d = maint::decodeReply(stream, at, f.request.command, f.expected.size());
        if (d.outcome != t60svc::Outcome::Reply) break;
        at = d.end;
        if (f.request.rw == 'R' && f.request.ds != 'S' && d.data != f.expected) break;
        if (f.request.ds == 'S' &&
            !std::equal(f.expected.begin() + 1, f.expected.begin() + 4, d.data.begin() + 1))
            break;
        ++answered;
    }
    const std::size_t resets = r.logged("software reset") + r.logged("watchdog reset");
    const std::size_t powerOns = r.logged("power on");
    const Observed& o = observed();

    std::printf(
        "t60_soak: %.2f virtual hours soaked (seed %llu), %u sessions, %zu power-ons, %zu task-monitor or "
        "watchdog resets\n",
        p.end / 3600, static_cast<unsigned long long>(seed), p.sessions, powerOns, resets);
    std::printf("t60_soak: %zu of %zu valid frames answered\n", answered, p.frames.size());
    std::printf("t60_soak: graphics heap peak %u of %u bytes, smallest largest free block %u bytes\n",
                o.gfxPeak, o.gfxTotal, o.gfxSmallestBiggestFree);
    std::printf("t60_soak: kernel heap free %zu to %zu bytes over %u probes, lowest ever %zu\n",
                o.heapFreeLow, o.heapFreeHigh, o.probes, o.heapMinEver);
    const auto chip = readChipStacks(chipStackTable);
    for (int i = 0; i < kTasks; ++i) {
        std::printf("t60_soak: stack of the %s task: peak %zu bytes of host stack", kTaskNames[i],
                    o.stackPeak[i]);
        const auto c = chip.find(kFirmwareTaskNames[i]);
        if (c != chip.end())
            std::printf("; on the chip worst case %ld of %ld bytes, margin %ld (%.1f%%)\n", c->second.worst,
                        c->second.size, c->second.size - c->second.worst,
                        100.0 * static_cast<double>(c->second.size - c->second.worst) /
                            static_cast<double>(c->second.size));
        else
            std::printf(" (the chip gives it %u; its worst case comes with the stm32 build)\n",
                        kChipStackBytes[i]);
    }

    bool ok = r.exitCode == 0 && resets == 0 && answered == p.frames.size() && o.probes > 0;
    ok = ok && o.gfxPeak < o.gfxTotal && o.heapFreeLow == o.heapFreeHigh;
    if (!ok) std::printf("t60_soak: FAILED\n");
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace reliability

int main(int argc, char** argv) {
    const std::string usage =
        std::string("usage: ") + argv[0] +
        " [--hours H | --minutes M] [--seed N] [--chip-stack FILE]\n"
        "Soaks the remote for H virtual hours (default 1) or M minutes: seeded random key\n"
        "taps and holds, charger, battery and temperature changes, serial noise and valid\n"
        "maintenance frames, session after session. --chip-stack names the stack table of\n"
        "the stm32 build (T60_APP.stack.tsv) to report the chip's margins beside the\n"
        "host stack peaks. Exit status 0 when every check holds, 1 when one fails, 2 for\n"
        "wrong usage.\n";
    double seconds = 3600;
    std::uint64_t seed = 1;
    std::string chipStackTable;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "--help" || opt == "-h") {
            std::fputs(usage.c_str(), stdout);
            return 0;
        }
        const bool known = opt == "--hours" || opt == "--minutes" || opt == "--seed" || opt == "--chip-stack";
        if (!known || i + 1 >= argc) {
            std::fprintf(stderr, "%s: %s\n%s", argv[0],
                         known ? (opt + " needs a value").c_str() : ("unknown option " + opt).c_str(),
                         usage.c_str());
            return 2;
        }
        const std::string value = argv[++i];
        if (opt == "--chip-stack") {
            chipStackTable = value;
            continue;
        }
        char* end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        const bool ok = value.size() && *end == '\0' &&
                        (opt == "--seed" ? v >= 0 && v <= 9e15 && v == std::floor(v) : v > 0 && v <= 1e6);
        if (!ok) {
            std::fprintf(stderr, "%s: %s takes %s, got '%s'\n%s", argv[0], opt.c_str(),
                         opt == "--seed" ? "a whole number" : "a positive number", value.c_str(),
                         usage.c_str());
            return 2;
        }
        if (opt == "--hours")
            seconds = v * 3600;
        else if (opt == "--minutes")
            seconds = v * 60;
        else
            seed = static_cast<std::uint64_t>(v);
    }
    return reliability::soak(seconds, seed, chipStackTable);
}
