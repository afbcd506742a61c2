// Runs the remote's key, beeper, LED, RF and ADC modules on their own: the shared state is defined here, the
// neighbours they call (unit control, serial queue, kernel) are recorders, and the GPIO ports B and C are a
// small register-level stand-in for the board: the key matrix joins a pressed key's row and column, the power
// key reads on PB10, and every output bit can be read back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Keyboard.h"
#include "RF_Transmit.h"
#include "UserGlobals.h"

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

// Fresh firmware state: shared variables, the module objects, the board stand-in and the recorder.
void resetAll();

// The board stand-in's inputs.
void pressKey(int code);  // 0..8 matrix key, 9 power key
void releaseKeys();

// Output bits as the firmware left them.
bool outputBit(GPIO_TypeDef* port, unsigned pin);
bool isOutput(GPIO_TypeDef* port, unsigned pin);

// ADC1 stand-in: the 12-bit result a conversion of `channel` gives.
void setAdcInput(unsigned channel, std::uint16_t value);

// Pending RF request as SetTransmitDataFlag left it.
struct RfRequest {
    bool pending;
    std::uint8_t key;
    std::uint8_t screen;
};
RfRequest takeRfRequest();  // reads and clears the pending flag

}  // namespace remotetest
