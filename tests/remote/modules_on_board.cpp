/*
 * Puts the modules under test on a simulated board and replaces what they call with recorders.
 * resetAll() powers up a fresh bench, zeroes the shared variables and rebuilds the module objects
 * in place; a test then calls the firmware directly and reads the outcome from the recorder, the
 * port registers or the pending RF request. The recorders at the end define the firmware's own
 * functions, so the modules' calls reach them through the linker.
 */
#include "modules_on_board.h"

#include <cstring>
#include <new>
#include <optional>

#include "ADC.h"
#include "Beep.h"
#include "FreeRTOS.h"
#include "UART.h"
#include "UserSys.h"
#include "event_groups.h"
#include "gui_app.h"
#include "stm32f4xx.h"
#include "task.h"
#include "vboard/bench.h"
#include "vmcu/core_access.h"
#include "vmcu/periph/analog.h"
#include "vmcu/periph/system.h"

namespace remotetest {

namespace {

Recorder g_rec;

// The board is declared before the bench that is built on it, so the bench is destroyed first.
struct Rig {
    Rig() { board.setCharger(true); }
    vboard::t60::Board board;
    std::optional<vboard::Bench> bench;
};

Rig& rig() {
    static Rig r;
    return r;
}

}  // namespace

Recorder& rec() {
    return g_rec;
}

vboard::t60::Board& board() {
    return rig().board;
}

void resetAll() {
    // This also drops an onDelay hook left by the previous test.
    g_rec = Recorder{};
    releaseKeys();
    // Tests may set an ID of their own, so the default is put back before the power-up.
    vmcu::uniqueId().set(vmcu::UniqueId::kDefault);
    rig().bench.reset();
    rig().bench.emplace(rig().board);
    rig().bench->powerUp();

    ScreenStatus = PreScreenStatus = SaveScreenStatus = PowerOffMode = 0;
    FlashModeDIY1 = FlashModeDIY2 = ByDay = SosFlag = FlashLampFlag = TestLampFlag = 0;
    PowerKeyStatus = LcdBackLightFlag = ChargeFlag = 0;
    BatteryVol = 0;
    AmbientTemperature = 0;
    SystemSecondCnt = TotalSystemSecondCnt = 0;
    U0_Iap_Flag = 0;
    // Any non-null handle: the recorder below takes the bits.
    static int group;
    EventGroupHandleForKeyboard = reinterpret_cast<EventGroupHandle_t>(&group);

    // Objects as after reset: all zero, then their constructors.
    std::memset(reinterpret_cast<void*>(&Keyboard), 0, sizeof Keyboard);
    std::memset(reinterpret_cast<void*>(&RF433), 0, sizeof RF433);
    std::memset(reinterpret_cast<void*>(&Adc), 0, sizeof Adc);
    new (&Keyboard) KeyboardCls();
    new (&RF433) RFTransmitCls();
    new (&Beep) BeepCls();
    new (&Adc) ADCCls();
    new (&Gui) GuiAppCls();
    Time4IntCnt = 0;
    SendByte = 0;
}

void pressKey(int code) {
    releaseKeys();
    board().setKey(static_cast<vboard::t60::Key>(code), true);
}

void releaseKeys() {
    for (int k = 0; k < vboard::t60::kKeyCount; ++k) board().setKey(static_cast<vboard::t60::Key>(k), false);
}

bool outputBit(GPIO_TypeDef* port, unsigned pin) {
    return (port->ODR >> pin) & 1u;
}
bool isOutput(GPIO_TypeDef* port, unsigned pin) {
    // MODER holds two bits per pin and 01 means general output; pin 12 is read from bits 24 and
    // 25.
    return ((port->MODER >> (2 * pin)) & 3u) == 1u;
}

void setAdcInput(unsigned channel, std::uint16_t value) {
    // This inverts the 12-bit conversion: 2048 gives half the reference voltage.
    vmcu::analog().setVoltage(channel, value * vmcu::AnalogInputs::kVref / 4096.0);
}

RfRequest takeRfRequest() {
    RfRequest r{RF433.SetSendCodeFlag == 1, RF433.SendTimesFlag, RF433.SendCodeData};
    // The key and screen bytes stay in place; the power-off test still reads SendCodeData after
    // this.
    RF433.SetSendCodeFlag = 0;
    return r;
}

}  // namespace remotetest

// The neighbours of the modules under test.
SystemCls Sys;
void SystemCls::SystemPowerOn(void) {
    remotetest::rec().powerOns++;
}
void SystemCls::SystemPowerOff(void) {
    remotetest::rec().powerOffs++;
    // The mask has to be read before the next line clears it.
    remotetest::rec().interruptsMasked = vmcu::primask() != 0;
    vmcu::setPrimask(0);
    throw remotetest::PoweredOff{};
}
void SystemCls::WriteParameterToNorFlash(void) {
    remotetest::rec().parameterWrites++;
}

UartCls Uart;
uint8_t UartCls::puts(const char* p) {
    remotetest::rec().uart += p;
    return 0;
}

extern "C" void vTaskDelay(const TickType_t xTicksToDelay) {
    remotetest::rec().delays.push_back(xTicksToDelay);
    if (remotetest::rec().onDelay) remotetest::rec().onDelay(xTicksToDelay);
}

extern "C" EventBits_t xEventGroupSetBits(EventGroupHandle_t, const EventBits_t uxBitsToSet) {
    if (uxBitsToSet & EVENT_BIT_REDRAW) remotetest::rec().redraws++;
    return uxBitsToSet;
}
