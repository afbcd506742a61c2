#include "radio_bench.h"

#include <cstdio>

#include "Clock.h"
#include "myUart.h"
#include "stm32f4xx_usart.h"
#include "vmcu/event.h"
#include "vmcu/mcu.h"
#include "vmcu/periph/usart.h"

extern "C" int board_write(int fd, const char* data, int len);

// The core clock the delays count on, as the demonstration's main defines it.
uint32_t SystemCoreClock = 100000000;

namespace rfprobe_test {

namespace {

const vmcu::Pin kClock{'B', 3};
const vmcu::Pin kData{'B', 4};
const vmcu::Pin kSelect{'B', 6};

const std::function<void()>* g_body = nullptr;

int bodyEntry() {
    HSI_Init(16, 200, 2, 7);
    myUart1_init(115200, nullptr);
    (*g_body)();
    // The last character leaves the line before the boot ends.
    while (USART_GetFlagStatus(USART1, USART_FLAG_TC) == RESET) {
    }
    return 0;
}

// The C library's output reaches the console hook while it exists, as on the chip.
class ConsoleRoute {
  public:
    ConsoleRoute() : saved_(stdout) {
        cookie_io_functions_t io{};
        io.write = [](void*, const char* data, size_t size) -> ssize_t {
            return board_write(1, data, static_cast<int>(size));
        };
        if (std::FILE* console = fopencookie(nullptr, "w", io)) {
            setvbuf(console, nullptr, _IONBF, 0);
            stdout = console;
        }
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

RadioBench::RadioBench(vdev::PacketTransceiver::Options options) : radio(kClock, kData, kSelect, options) {}

void RadioBench::run(const std::function<void()>& body) {
    g_body = &body;
    vmcu::mcu().powerUp({0, 0, vmcu::kNever});
    vmcu::pins().drive(kSelect, vmcu::DeviceDrive::WeakHigh, this);
    radio.attach([this](const vdev::AirPacket& p, vmcu::Ticks) { sent.push_back(p); });
    vmcu::usart1().setTxSink(
        [this](std::uint8_t b, vmcu::Ticks) { console.push_back(static_cast<char>(b)); });
    {
        ConsoleRoute route;
        vmcu::mcu().run(nullptr, &bodyEntry);
    }
    vmcu::usart1().setTxSink(nullptr);
    radio.detach();
    vmcu::pins().drive(kSelect, vmcu::DeviceDrive::None, this);
    vmcu::events().clear();
    g_body = nullptr;
}

bool fromAir(vdev::PacketTransceiver& radio, const std::vector<std::uint8_t>& payload, std::uint8_t channel) {
    return radio.receive(vdev::AirPacket{channel, {0xCC, 0xCC, 0xCC, 0xCC, 0xCC}, payload});
}

}  // namespace rfprobe_test
