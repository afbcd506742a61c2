/* Shared system state: the volatile variables through which the tasks and interrupts of the remote exchange
 * everything (one writer per purpose, no locks), the screen codes and the constants of the parameter record.
 * Defined in main.cpp; every variable is zero after reset. */
#pragma once
#include <stdint.h>

#include "FreeRTOS.h"
#include "event_groups.h"

/* Screen codes: the selected light-bar mode and the transitional screens (one byte in every screen variable).
 */
typedef enum {
    eFLASH_MODE_0_START = 0,
    eFLASH_MODE_1_SINGLE_FLASH = 1,
    eFLASH_MODE_2_NO_USE = 2,
    eFLASH_MODE_3_DOUBLE = 3,
    eFLASH_MODE_4_TRIPLE = 4,
    eFLASH_MODE_5_LEFT_RIGHT = 5,
    eFLASH_MODE_6_ANTI_CLOCKWISE_SLOW = 6,
    eFLASH_MODE_7_CLOCKWISE_SLOW = 7,
    eFLASH_MODE_8_ANTI_CLOCKWISE_FAST = 8,
    eFLASH_MODE_9_CLOCKWISE_FAST = 9,
    eFLASH_MODE_10_CLOCKWISE = 10,
    eFLASH_MODE_11_CRUISE1 = 11,
    eFLASH_MODE_12_CRUISE2 = 12,
    eFLASH_MODE_13_CENTER_ARROW = 13,
    eFLASH_MODE_14_LEFT_ARROW = 14,
    eFLASH_MODE_15_RIGHT_ARROW = 15,
    eFLASH_MODE_16_SOS = 16,
    eFLASH_MODE_17_TURN_OFF_LED = 17,
    eFLASH_MODE_18_POWER_ON_TEXT = 18,
    eFLASH_MODE_20_DEL_POWER_ON_WIN = 32,
    eFLASH_MODE_21_SET_DIY_HELP = 33,
    eFLASH_MODE_22_SET_DIY_OK = 34,
    eFLASH_MODE_23_UPLOAD_FIRMWARE = 35,
    eFLASH_MODE_30_NO_USER = 48,
    eFLASH_MODE_55_POWER_ON = 85,
    eFLASH_MODE_AA_POWER_OFF = 170,
    /* A stored mode (saved screen, DIY modes) counts only inside this range. */
    eFLASH_MODE_MIN_VALID = eFLASH_MODE_1_SINGLE_FLASH,
    eFLASH_MODE_MAX_VALID = eFLASH_MODE_18_POWER_ON_TEXT,
} FLASH_MODE_TYPE;

/* The range the NEXT and BACK keys cycle through. */
#define FLASH_MODE_MIN 1
#define FLASH_MODE_MAX 15

/* PowerOffMode after an automatic power-off (0 after a power-key power-off). */
#define AUTO_TURN_OFF_FLAG 0x5A

/* The parameter record: first 256-byte page of a 4 KiB sector of the NOR flash. */
#define SAVE_FLASH_SECTOR 510
#define SAVE_FLASH_PAGE (SAVE_FLASH_SECTOR * 16)

/* Bit 0 of EventGroupHandleForKeyboard: a key asks for the screen to be redrawn. */
#define EVENT_BIT_REDRAW ((EventBits_t)0x01)

/* Task-monitor counters: each task writes 0 to its own on every pass, the one-second monitor counts all up.
 */
typedef struct {
    uint32_t VGL;
    uint32_t Disp;
    uint32_t Keyboard;
    uint32_t Led;
    uint32_t Uart;
    uint32_t RF433;
} TASK_MONITOR_STR;

/* User state */
extern volatile uint8_t ScreenStatus;
extern volatile uint8_t PreScreenStatus;
extern volatile uint8_t SaveScreenStatus;
extern volatile uint8_t PowerOffMode;
extern volatile uint8_t FlashModeDIY1;
extern volatile uint8_t FlashModeDIY2;
extern volatile uint8_t ByDay;
extern volatile uint8_t SosFlag;
extern volatile uint8_t FlashLampFlag;
extern volatile uint8_t TestLampFlag;
extern volatile uint8_t PowerKeyStatus;
extern volatile uint8_t LcdBackLightFlag;
extern volatile uint8_t ChargeFlag;
extern volatile uint16_t BatteryVol;
extern volatile int16_t AmbientTemperature;

/* Time and supervision */
extern volatile uint32_t SystemSecondCnt;
extern volatile uint32_t TotalSystemSecondCnt;
extern volatile uint64_t FreeRTOSRunTimeTicks;
extern volatile TASK_MONITOR_STR TMC;
extern volatile uint8_t U0_Iap_Flag;

/* The one event group; null until the start task has created it, so setters check it first. */
extern EventGroupHandle_t volatile EventGroupHandleForKeyboard;
