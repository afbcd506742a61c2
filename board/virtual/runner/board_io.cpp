/*
 * Gives the board code access to the simulated chip by pin name and plain bytes: driving, reading
 * and watching pins, serial traffic on USART1, the unique ID and a VCD trace. Pin names go through
 * pinOf(), which ends the process on an unknown one, so names from outside should pass validPin()
 * first. Pin watches and the trace live in function-local statics shared by all callers.
 */
#include "board_io.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <cstdlib>
#include <vector>

#include "vmcu/periph/pins.h"
#include "vmcu/periph/system.h"
#include "vmcu/periph/usart.h"
#include "vmcu/periph/vcd.h"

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

// Holds what pins().watch() returns until the process exits; nothing here removes an entry.
std::vector<vmcu::PinWatch>& watches() {
    static std::vector<vmcu::PinWatch> w;
    return w;
}

}  // namespace

void drive(const std::string& pin, Drive d) {
    // Only the address matters, as the owner's identity; being static, it is the same on every
    // call.
    static const int kOwner = 0;  // the board's own wiring (power circuit)
    vmcu::pins().drive(pinOf(pin), static_cast<vmcu::DeviceDrive>(d), &kOwner);
}

bool level(const std::string& pin) {
    return vmcu::pins().level(pinOf(pin));
}

void watch(const std::string& pin, std::function<void(bool)> onChange) {
    watches().push_back(
        vmcu::pins().watch(pinOf(pin), [fn = std::move(onChange)](bool lv, vmcu::Ticks) { fn(lv); }));
}

bool validPin(const std::string& pin) {
    return vmcu::Pin::parse(pin).has_value();
}

void onSerialTx(std::function<void(std::uint8_t)> sink) {
    vmcu::usart1().setTxSink([fn = std::move(sink)](std::uint8_t b, vmcu::Ticks) { fn(b); });
}

void serialSend(const std::vector<std::uint8_t>& bytes) {
    vmcu::usart1().send(bytes.data(), bytes.size());
}

void setUniqueId(const std::vector<std::uint8_t>& bytes12) {
    vmcu::UniqueId::Bytes b{};
    // Short input leaves the remaining bytes zero, and extra bytes are ignored.
    for (std::size_t i = 0; i < b.size() && i < bytes12.size(); ++i) b[i] = bytes12[i];
    vmcu::uniqueId().set(b);
}

namespace {
struct VcdTrace {
    std::FILE* file = nullptr;
    std::unique_ptr<vmcu::VcdWriter> writer;
};
VcdTrace& vcdTrace() {
    static VcdTrace t;
    return t;
}
}  // namespace

void traceVcd(int fd, const std::vector<std::string>& pins, bool writeHeader) {
    std::vector<vmcu::Pin> traced;
    for (const auto& p : pins) traced.push_back(pinOf(p));
    // Every boot appends to the same open file through its own stream.
    VcdTrace& t = vcdTrace();
    // The stream gets a duplicate descriptor, so the fclose in finishVcd() leaves the caller's fd
    // open for the next boot.
    t.file = fdopen(dup(fd), "w");
    if (t.file) t.writer = std::make_unique<vmcu::VcdWriter>(t.file, traced, writeHeader);
}

void finishVcd() {
    VcdTrace& t = vcdTrace();
    // The writer goes first because it still holds the stream that is closed next.
    t.writer.reset();
    if (t.file) std::fclose(t.file);
    t.file = nullptr;
}

}  // namespace vboard::io
