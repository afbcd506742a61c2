#include "fw_harness.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "ADC.h"
#include "Beep.h"
#include "FreeRTOS.h"
#include "UART.h"
#include "UserSys.h"
#include "event_groups.h"
#include "gui_app.h"
#include "stm32f4xx.h"
#include "task.h"
#include "vmcu/cpu.h"
#include "vmcu/core_access.h"
#include "vmcu/reg.h"

namespace remotetest {

namespace {

Recorder g_rec;
// A single code, so pressing a second key replaces the first; two keys can't be held at once.
int g_pressed = -1;  // key code held on the board stand-in, -1 none
std::uint16_t g_adc[19];

constexpr unsigned kIdr = 0x10 / 4;  // word offsets of the reference manual

constexpr unsigned kBsrr = 0x18 / 4;

// A GPIO port that keeps its output register and computes its inputs from the key matrix.
class PortStandIn final : public vmcu::Peripheral {
  public:
    explicit PortStandIn(char port) : port_(port) {}
    std::uint32_t onRead(unsigned index, vmcu::Reg32& reg) override {
        if (index != kIdr) return reg.value;
        std::uint32_t v = 0;
        if (port_ == 'B') {
            v = (*GPIOB).ODR.value & 0xFFFFu;
            // The power key reads high on PB10 while held, and needs no row driven.
            if (g_pressed == eKEY_CODE_POWER_KEY) v |= 1u << 10;
        } else {
            v = 0xE000u;  // column pull-ups
            if (g_pressed >= 0 && g_pressed < 9) {
                // Codes 0 to 8 run row by row: code 4 is row 1, column 1, so PC14 reads low while
                // PB1's output bit is 0.
                unsigned row = static_cast<unsigned>(g_pressed) / 3,
                         col = static_cast<unsigned>(g_pressed) % 3;
                if (((*GPIOB).ODR.value & (1u << row)) == 0) v &= ~(1u << (13 + col));
            }
        }
        return v;
    }
    void onWrite(unsigned index, vmcu::Reg32& reg, std::uint32_t value) override {
        if (index == kBsrr) {
            auto* block = port_ == 'B' ? GPIOB : GPIOC;
            // The low half sets output bits and the high half clears them: writing 1 << 28 clears
            // bit 12. Only ODR keeps the result.
            block->ODR.value = (block->ODR.value | (value & 0xFFFFu)) & ~(value >> 16);
            return;
        }
        reg.value = value;
    }

  private:
    char port_;
};

PortStandIn g_portB('B'), g_portC('C');

constexpr unsigned kAdcCr2 = 0x08 / 4;

// ADC1 whose software start latches the input of the channel in the first regular slot.
class AdcStandIn final : public vmcu::Peripheral {
  public:
    void onWrite(unsigned index, vmcu::Reg32& reg, std::uint32_t value) override {
        // The start bit is not stored, so it reads back as clear once the conversion is done.
        reg.value = value & ~ADC_CR2_SWSTART;
        if (index == kAdcCr2 && (value & ADC_CR2_SWSTART)) {
            unsigned ch = (*ADC1).SQR3.value & 0x1Fu;
            (*ADC1).DR.value = ch < 19 ? g_adc[ch] : 0;
            (*ADC1).SR.value |= ADC_SR_EOC;
        }
    }
};

AdcStandIn g_adcModel;

template <typename Block>
void plain(Block& block) {
    vmcu::bindRegisters(block, nullptr);
    vmcu::clearRegisters(block);
}

}  // namespace

Recorder& rec() {
    return g_rec;
}

void resetAll() {
    // A fresh recorder also drops the onDelay hook of the previous test.
    g_rec = Recorder{};
    g_pressed = -1;
    std::memset(g_adc, 0, sizeof g_adc);

    plain((*GPIOA));
    plain((*GPIOB));
    plain((*GPIOC));
    vmcu::bindRegisters((*GPIOB), &g_portB);
    vmcu::bindRegisters((*GPIOC), &g_portC);
    plain((*RCC));
    plain((*TIM3));
    plain((*TIM4));
    plain((*IWDG));
    plain((*ADC));
    plain((*ADC1));
    vmcu::bindRegisters((*ADC1), &g_adcModel);
    plain((*UID));
    vmcu::setPrimask(0);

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
    // Zeroed first because placement new alone leaves members that the constructor doesn't set at
    // their old values.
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
    g_pressed = code;
}
void releaseKeys() {
    g_pressed = -1;
}

bool outputBit(GPIO_TypeDef* port, unsigned pin) {
    return (port->ODR.value >> pin) & 1u;
}
bool isOutput(GPIO_TypeDef* port, unsigned pin) {
    return ((port->MODER.value >> (2 * pin)) & 3u) == 1u;
}

void setAdcInput(unsigned channel, std::uint16_t value) {
    if (channel < 19) g_adc[channel] = value;
}

// Reads the request before clearing its flag, so a second call reports none until the firmware
// raises the flag again; the count and data stay in place.
RfRequest takeRfRequest() {
    RfRequest r{RF433.SetSendCodeFlag == 1, RF433.SendTimesFlag, RF433.SendCodeData};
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
    // The mask state is recorded before it is cleared; clearing it keeps masked interrupts from
    // outlasting the exception.
    remotetest::rec().interruptsMasked = vmcu::primask() != 0;
    vmcu::setPrimask(0);
    // Unwinds to the test, so firmware code after the power-off call doesn't run.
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
    // No time passes here; a test that needs something to change during a delay does it in the
    // hook.
    remotetest::rec().delays.push_back(xTicksToDelay);
    if (remotetest::rec().onDelay) remotetest::rec().onDelay(xTicksToDelay);
}

extern "C" EventBits_t xEventGroupSetBits(EventGroupHandle_t, const EventBits_t uxBitsToSet) {
    if (uxBitsToSet & EVENT_BIT_REDRAW) remotetest::rec().redraws++;
    return uxBitsToSet;
}
