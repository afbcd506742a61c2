/*
 * Boots a test's firmware body in a forked child and brings the outcome back to the parent as
 * text. runBoot publishes the Boot through g_boot in the child, where firmwareMain sets up the
 * clock and SPI and then runs the body directly or as a task. When the boot is over, the child
 * writes the queued serial bytes and the frames of both memories. The parent parses them in that
 * same order, so the put and get functions must change together.
 */
#include "storage_boot.h"

#include <sstream>

#include "Clock.h"
#include "FreeRTOS.h"
#include "SPI.h"
#include "task.h"
#include "vmcu/mcu.h"

namespace storage_test {

namespace {

// Set in the child before the firmware starts, because firmwareMain takes no arguments. It points
// at the caller's Boot, which stays alive for the whole of runBoot.
const Boot* g_boot = nullptr;

void taskEntry(void* arg) {
    (*static_cast<const std::function<void()>*>(arg))();
    // The address tells the main body from the other tasks: only its return ends the boot. Another
    // task that returns goes on to the delay loop, since a FreeRTOS task function must not return.
    if (arg == &g_boot->body) endBoot();
    for (;;) vTaskDelay(1000);
}

void firmwareMain() {
    // 16 MHz / 16 * 200 / 2 gives a 100 MHz core clock.
    HSI_Init(16, 200, 2, 7);
    SPI.Init();
    if (!g_boot->inTask) {
        g_boot->body();
        return;
    }
    xTaskCreate(taskEntry, "test", 512, const_cast<std::function<void()>*>(&g_boot->body), 2, nullptr);
    // Binding by reference matters: each task keeps the address of its function inside otherTasks,
    // and a loop copy would be gone before the scheduler starts.
    for (const auto& [priority, body] : g_boot->otherTasks)
        xTaskCreate(taskEntry, "other", 512, const_cast<std::function<void()>*>(&body), priority, nullptr);
    vTaskStartScheduler();
}

// The report from the child, as text: the queued bytes in hex, then per memory its frame count and one line
// per frame (time, MOSI bytes in hex, MISO bytes in hex).
void putHex(std::ostream& out, const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    out << ' ' << bytes.size() << ' ';
    for (std::uint8_t b : bytes) out << digits[b >> 4] << digits[b & 15];
    // The reader extracts a whitespace-delimited word, so an empty list needs a placeholder.
    // {0x9F, 0xFF} becomes "2 9fff", and no bytes become "0 -".
    if (bytes.empty()) out << '-';
}

bool getHex(std::istream& in, std::vector<std::uint8_t>& bytes) {
    std::size_t n = 0;
    std::string hex;
    if (!(in >> n >> hex) || (n > 0 && hex.size() != 2 * n)) return false;
    bytes.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return true;
}

// Frames with bytes only: SPI.Init switches the chip-selects to outputs before it sets them high, a select
// pulse without a clock that the chips ignore (the board's pull-ups make it visible as an empty frame).
void putFrames(std::ostream& out, const std::vector<vdev::SpiChip::Frame>& frames) {
    // The count must leave out the same frames as the loop below, or the reader would run into the
    // next memory's data.
    std::size_t count = 0;
    for (const auto& f : frames) count += !f.mosi.empty();
    out << count << '\n';
    for (const auto& f : frames) {
        if (f.mosi.empty()) continue;
        out << f.at;
        putHex(out, f.mosi);
        putHex(out, f.miso);
        out << '\n';
    }
}

bool getFrames(std::istream& in, std::vector<vdev::SpiChip::Frame>& frames) {
    std::size_t n = 0;
    if (!(in >> n)) return false;
    frames.resize(n);
    for (auto& f : frames)
        if (!(in >> f.at) || !getHex(in, f.mosi) || !getHex(in, f.miso)) return false;
    return true;
}

}  // namespace

void endBoot() {
    vmcu::mcu().stop(vmcu::StopReason::FirmwareExited);
}

std::vector<std::vector<std::uint8_t>> mosiOf(const std::vector<vdev::SpiChip::Frame>& frames) {
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& f : frames) out.push_back(f.mosi);
    return out;
}

BootResult runBoot(vboard::t60::Board& board, const Boot& boot) {
    board.setCharger(true);
    vboard::Bench bench(board);
    vboard::ChildBoot child;
    child.config.until = boot.until;
    child.beforeRun = [&] {
        board.nor->recordFrames(true);
        board.fram->recordFrames(true);
        if (boot.board) boot.board(board);
        g_boot = &boot;
    };
    child.report = [&] {
        std::ostringstream out;
        const std::string queued = firmwareSerial();
        putHex(out, std::vector<std::uint8_t>(queued.begin(), queued.end()));
        out << '\n';
        putFrames(out, board.nor->frames());
        putFrames(out, board.fram->frames());
        return out.str();
    };
    BootResult result;
    // Fills only the base part; the queued bytes and frames are parsed from the report text.
    static_cast<vboard::ForkedBoot&>(result) = bench.bootForked(firmwareMain, child);
    std::istringstream in(result.report);
    std::vector<std::uint8_t> queued;
    const bool parsed =
        getHex(in, queued) && getFrames(in, result.norFrames) && getFrames(in, result.framFrames);
    result.queued.assign(queued.begin(), queued.end());
    // A missing or truncated report fails to parse, so the boot does not count as completed.
    result.completed = result.completed && parsed;
    return result;
}

}  // namespace storage_test
