#include "board_io.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vmcu/periph/pins.h"

namespace vboard::io {

namespace {

vmcu::Pin pinOf(const std::string& name) {
    auto pin = vmcu::Pin::parse(name);
    if (!pin) {
        std::fprintf(stderr, "board wiring: no pin '%s'\n", name.c_str());
        std::abort();
    }
    return *pin;
}

std::vector<vmcu::PinWatch>& watches() {
    static std::vector<vmcu::PinWatch> w;
    return w;
}

}  // namespace

void drive(const std::string& pin, Drive d) {
    static const int kOwner = 0;  // the board's own wiring (power circuit)
    vmcu::pins().drive(pinOf(pin), static_cast<vmcu::DeviceDrive>(d), &kOwner);
}

bool level(const std::string& pin) { return vmcu::pins().level(pinOf(pin)); }

void watch(const std::string& pin, std::function<void(bool)> onChange) {
    watches().push_back(vmcu::pins().watch(pinOf(pin), [fn = std::move(onChange)](bool lv, vmcu::Ticks) { fn(lv); }));
}

bool validPin(const std::string& pin) { return vmcu::Pin::parse(pin).has_value(); }

void onSerialTx(std::function<void(std::uint8_t)>) {}
void serialRx(std::uint8_t) {}
vmcu::Ticks serialByteTime() { return 86800 / 10; }
void setUniqueId(const std::vector<std::uint8_t>&) {}
void traceVcd(int, const std::vector<std::string>&, bool) {}
void finishVcd() {}

}  // namespace vboard::io
