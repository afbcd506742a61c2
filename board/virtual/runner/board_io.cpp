// Placeholder until the peripheral models land.
#include "board_io.h"

namespace vboard::io {
void drive(const std::string&, Drive) {}
bool level(const std::string&) { return true; }
void watch(const std::string&, std::function<void(bool)>) {}
bool validPin(const std::string&) { return true; }
void onSerialTx(std::function<void(std::uint8_t)>) {}
void serialRx(std::uint8_t) {}
vmcu::Ticks serialByteTime() { return 86800 / 10; }
void setUniqueId(const std::vector<std::uint8_t>&) {}
void traceVcd(int, const std::vector<std::string>&, bool) {}
void finishVcd() {}
}  // namespace vboard::io
