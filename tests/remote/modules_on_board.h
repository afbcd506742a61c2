// The remote's key, beeper, LED, RF and ADC modules on their own, on the remote's board: the shared state is
// defined with the firmware's globals module, the neighbours they call (unit control, serial queue, kernel)
// are recorders, and the pins, timers and ADC are the virtual MCU's with the board's devices on them. The
// modules' code runs in the test's own context, the way the tasks would call it, between the board's events.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Keyboard.h"
#include "RF_Transmit.h"
#include "UserGlobals.h"
#include "vboard/t60.h"

namespace remotetest {

// Thrown by the recorder of Sys.SystemPowerOff(): the firmware's endless power-off loop ends the test's call.
struct PoweredOff {};

struct Recorder {
    std::string uart;                   // everything passed to Uart.puts
    std::vector<std::uint32_t> delays;  // vTaskDelay arguments, in order
    unsigned redraws = 0;               // xEventGroupSetBits with bit 0
    unsigned parameterWrites = 0;       // Sys.WriteParameterToNorFlash
    unsigned powerOns = 0;              // Sys.SystemPowerOn
    unsigned powerOffs = 0;             // Sys.SystemPowerOff
    bool interruptsMasked = false;      // PRIMASK when the unit asked for power-off
    // Called inside vTaskDelay with its argument (e.g. to let the RF task's wait see a new request).
    void (*onDelay)(std::uint32_t) = nullptr;
};
Recorder& rec();

// The remote's board, on the charger (its supply stays on whatever the latch does).
vboard::t60::Board& board();

// Fresh firmware state: the MCU powered up with the board attached, the shared variables, the module objects
// and the recorder.
void resetAll();

// The keys, as the user holds them.
void pressKey(int code);  // 0..8 matrix key, 9 power key; the key held alone
void releaseKeys();

// Output bits as the firmware left them.
bool outputBit(GPIO_TypeDef* port, unsigned pin);
bool isOutput(GPIO_TypeDef* port, unsigned pin);

// The voltage on an ADC channel's pin that converts to the 12-bit `value`.
void setAdcInput(unsigned channel, std::uint16_t value);

// Pending RF request as SetTransmitDataFlag left it.
struct RfRequest {
    bool pending;
    std::uint8_t key;
    std::uint8_t screen;
};
RfRequest takeRfRequest();  // reads and clears the pending flag

}  // namespace remotetest
