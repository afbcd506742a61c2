#include "vboard/bench.h"

#include "vmcu/core_access.h"
#include "vmcu/cpu.h"
#include "vmcu/event.h"
#include "vmcu/periph/usart.h"

namespace vboard {

namespace {

const std::function<void()>* g_firmware = nullptr;

int firmwareEntry() {
    (*g_firmware)();
    return 0;
}

}  // namespace

Bench::Bench(Board& board) : board_(board) {
    vmcu::setBoardLogSink([this](const std::string& line) { log_.push_back(line); });
    vmcu::usart(board_.consoleUsart()).onTransmit([this](std::uint8_t b, vmcu::Ticks) {
        serial_.push_back(static_cast<char>(b));
    });
}

Bench::~Bench() {
    if (attached_) board_.detach();
    // Nothing of the last boot may still be due: the models' events would outlive the queue at exit.
    vmcu::events().clear();
    vmcu::usart(board_.consoleUsart()).onTransmit(nullptr);
    vmcu::setBoardLogSink(nullptr);
}

void Bench::powerUp(const vmcu::BootConfig& config) {
    if (attached_) board_.detach();
    vmcu::mcu().powerUp(config);
    board_.attach();
    attached_ = true;
}

vmcu::StopReason Bench::run(const std::function<void()>& firmware, void (*systemInit)()) {
    g_firmware = &firmware;
    const vmcu::StopReason reason = vmcu::mcu().run(systemInit, &firmwareEntry);
    g_firmware = nullptr;
    return reason;
}

bool Bench::logged(const std::string& part) const {
    for (const auto& line : log_)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

void Bench::sendSerial(const std::vector<std::uint8_t>& bytes) {
    vmcu::usart(board_.consoleUsart()).receive(bytes.data(), bytes.size());
}

void spinUntil(vmcu::Ticks when) {
    while (vmcu::now() < when) vmcu::nop();
}

}  // namespace vboard
