#include "mcu_run.h"

#include "UART.h"
#include "stm32f4xx.h"
#include "vmcu/cpu.h"
#include "vmcu/event.h"
#include "vmcu/periph/usart.h"

namespace t60_test {

namespace {
const std::function<void()>* g_body = nullptr;

int bodyEntry() {
    (*g_body)();
    return 0;
}
}  // namespace

vmcu::StopReason runOnMcu(const std::function<void()>& body, std::uint32_t resetFlags) {
    g_body = &body;
    vmcu::mcu().powerUp({0, resetFlags, vmcu::kNever});
    vmcu::StopReason reason = vmcu::mcu().run(nullptr, &bodyEntry);
    g_body = nullptr;
    // The boot is over: nothing of it may still be due (the models' events would outlive the queue at exit).
    vmcu::events().clear();
    return reason;
}

SerialCapture::SerialCapture() {
    vmcu::usart(1).onTransmit(
        [this](std::uint8_t byte, vmcu::Ticks) { bytes_.push_back(static_cast<char>(byte)); });
}

SerialCapture::~SerialCapture() {
    vmcu::usart(1).onTransmit(nullptr);
}

void runUntil(vmcu::Ticks when) {
    while (vmcu::now() < when) __NOP();
}

void drainSendQueue() {
    while (Uart.SendAlig.Length != 0 || Uart.Txd0.Sending != 0) {
        if (Uart.Txd0.Sending == 0) Uart.PopAlignmentSend();
        __WFI();
    }
}

}  // namespace t60_test
