// Stand-ins for the firmware modules the storage drivers call but these tests do not exercise: the serial
// send queue (captured as bytes), the busy-wait of the system module, the shared state normally defined with
// the start-up code, and what the firmware provides to the kernel.
#include <cstring>
#include <string>

#include "FreeRTOS.h"
#include "UART.h"
#include "UserGlobals.h"
#include "UserSys.h"
#include "stm32f4xx.h"
#include "storage_boot.h"
#include "task.h"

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

// The busy-wait of the flash driver's write-enable pause, as the system module makes it.
SystemCls Sys;

void SystemCls::Delay_mS(unsigned char c) {
    for (; c > 0; c--) {
        for (uint32_t i = 0; i < 5800; i++) {
            __NOP();
            __NOP();
            __NOP();
            __NOP();
            __NOP();
            __NOP();
        }
    }
}

// What the firmware provides to the kernel.
extern "C" {
uint32_t SystemCoreClock = 100000000;

void SysTick_Handler(void) {
    if (xTaskGetSchedulerState() != taskSCHEDULER_NOT_STARTED) xPortSysTickHandler();
}

void ConfigureTimeForRunTimeStats(void) {}
}
