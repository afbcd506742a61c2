// The shared system state of the remote, defined once; every task and interrupt reaches it through
// UserGlobals.h.
#include "UserGlobals.h"

volatile uint8_t ScreenStatus;
volatile uint8_t PreScreenStatus;
volatile uint8_t SaveScreenStatus;
volatile uint8_t PowerOffMode;
volatile uint8_t FlashModeDIY1;
volatile uint8_t FlashModeDIY2;
volatile uint8_t ByDay;
volatile uint8_t SosFlag;
volatile uint8_t FlashLampFlag;
volatile uint8_t TestLampFlag;
volatile uint8_t PowerKeyStatus;
volatile uint8_t LcdBackLightFlag;
volatile uint8_t ChargeFlag;
volatile uint16_t BatteryVol;
volatile int16_t AmbientTemperature;
volatile uint32_t SystemSecondCnt;
volatile uint32_t TotalSystemSecondCnt;
volatile uint64_t FreeRTOSRunTimeTicks;
volatile TASK_MONITOR_STR TMC;
volatile uint8_t U0_Iap_Flag;
EventGroupHandle_t volatile EventGroupHandleForKeyboard;
