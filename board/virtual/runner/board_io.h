// The runner's view of the MCU's pins and serial port: a narrow seam over the peripheral models.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vmcu/time.h"

namespace vboard::io {

enum class Drive { None, Low, High, WeakLow, WeakHigh };

// Pins are named like "PB10". An unknown name is a programming error of the board wiring.
void drive(const std::string& pin, Drive d);
bool level(const std::string& pin);
void watch(const std::string& pin, std::function<void(bool level)> onChange);
bool validPin(const std::string& pin);

// USART1 as the serial line sees it.
void onSerialTx(std::function<void(std::uint8_t)> sink);
// Bytes into USART1 RX, back to back at the line's rate.
void serialSend(const std::vector<std::uint8_t>& bytes);

void setUniqueId(const std::vector<std::uint8_t>& bytes12);

// Traces the pins into an open VCD file; the header is written by the first boot only.
void traceVcd(int fd, const std::vector<std::string>& pins, bool writeHeader);
void finishVcd();

}  // namespace vboard::io
