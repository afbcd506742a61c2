#include "radio_bench.h"

#include <cstdio>

#include "Clock.h"
#include "myUart.h"
#include "stm32f4xx_usart.h"
#include "vboard/firmware_console.h"

namespace rfprobe_test {

namespace {

// The C library's output reaches the console hook while it exists, as it does on the chip.
class ConsoleRoute {
  public:
    ConsoleRoute() : saved_(stdout) {
        if (std::FILE* console = vboard::openFirmwareConsole()) stdout = console;
    }
    ~ConsoleRoute() {
        if (stdout != saved_) std::fclose(stdout);
        stdout = saved_;
    }
    ConsoleRoute(const ConsoleRoute&) = delete;
    ConsoleRoute& operator=(const ConsoleRoute&) = delete;

  private:
    std::FILE* saved_;
};

}  // namespace

RadioBench::RadioBench() : bench_(board) {
    board.radio.onTransmit([this](const vdev::AirPacket& p, vmcu::Ticks) { sent.push_back(p); });
}

void RadioBench::run(const std::function<void()>& body) {
    ConsoleRoute route;
    bench_.boot([&body] {
        HSI_Init(16, 200, 2, 7);
        myUart1_init(115200, nullptr);
        body();
        // The last character leaves the line before the boot ends.
        while (USART_GetFlagStatus(USART1, USART_FLAG_TC) == RESET) {
        }
    });
}

bool fromAir(vboard::rfprobe::Board& board, const std::vector<std::uint8_t>& payload) {
    return board.fromAir({vboard::rfprobe::kPeerChannel, vboard::rfprobe::kPeerAddress, payload});
}

}  // namespace rfprobe_test
