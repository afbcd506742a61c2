// Stand-ins for the firmware modules the storage drivers call but these tests do not exercise: the serial
// send queue (captured as bytes) and the system module's one instance (its busy-wait is the firmware's own,
// UserSysDelay.cpp).
#include <cstring>
#include <string>

#include "UART.h"
#include "UserSys.h"
#include "storage_boot.h"

namespace {
std::string g_serial;
}

std::string storage_test::firmwareSerial() {
    return g_serial;
}

// The serial send queue: only what is queued matters here.
UartCls Uart;

uint8_t UartCls::putb(uint8_t InitSum, uint16_t Len, const uint8_t* p) {
    (void)InitSum;
    g_serial.append(reinterpret_cast<const char*>(p), Len);
    return 0;
}

uint8_t UartCls::puts(const char* p) {
    return putb(0, static_cast<uint16_t>(std::strlen(p)), reinterpret_cast<const uint8_t*>(p));
}

SystemCls Sys;
