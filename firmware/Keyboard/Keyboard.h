/* The 3 x 3 key matrix and the power key: a scan every 10 ms turns the readings into key-down, hold and
 * release events, wakes the unit, dims it after 30 s without a key and powers it off after 120 s (180 s with
 * the torch on). ProcessKeyCode gives the keys their meaning. */
#pragma once
#include <stdint.h>

#include "stm32f4xx.h"
#include "stm32f4xx_gpio.h"
#include "lcd.h" /* LCD_BL_LED_ON / LCD_BL_LED_OFF */

typedef enum {
    eKEY_CODE_SOS = 0,
    eKEY_CODE_CRUISE = 1,
    eKEY_CODE_DIY1 = 2,
    eKEY_CODE_DAY = 3,
    eKEY_CODE_NEXT = 4,
    eKEY_CODE_DIY2 = 5,
    eKEY_CODE_BACK = 6,
    eKEY_CODE_NIGHT = 7,
    eKEY_CODE_DIY3 = 8,
    eKEY_CODE_POWER_KEY = 9,
    eKEY_CODE_POWER_ON = 85,   /* screen code of the power-on frame; never read from the keys */
    eKEY_CODE_POWER_OFF = 170, /* screen code of the power-off frame; never read from the keys */
    eKEY_CODE_NO_KEY = 255,
} KEY_CODE_TYPE;

#define KEY_TOTAL_ROW 3
#define KEY_TOTAL_COLUMN 3
#define KEY_BUFFER_LEN 5

/* Key presses of the long press: about 2 s of hold events at 10 ms. */
#define KEY_LONG_PRESS_TIME 200
/* Scans without a key before the unit dims (30 s) and powers off (120 s, 180 s with the torch on). */
#define KEY_DIM_SCANS 3000
#define KEY_POWER_OFF_SCANS 12000
#define KEY_POWER_OFF_SCANS_TORCH 18000

/* Rows are driven by the MCU, columns read with pull-ups (a pressed key reads 0), the power key reads 1. */
#define KEY_ROW_PORT GPIOB
#define KEY_ROW_OUT0 GPIO_Pin_0
#define KEY_ROW_OUT1 GPIO_Pin_1
#define KEY_ROW_OUT2 GPIO_Pin_2
#define KEY_ROW_ALL (KEY_ROW_OUT0 | KEY_ROW_OUT1 | KEY_ROW_OUT2)
#define All_ROW_OUTPUT_LOW GPIO_ResetBits(KEY_ROW_PORT, KEY_ROW_ALL)
#define All_ROW_OUTPUT_HIGH GPIO_SetBits(KEY_ROW_PORT, KEY_ROW_ALL)
#define KEY_COL_IN0 GPIO_ReadInputDataBit(GPIOC, GPIO_Pin_13)
#define KEY_COL_IN1 GPIO_ReadInputDataBit(GPIOC, GPIO_Pin_14)
#define KEY_COL_IN2 GPIO_ReadInputDataBit(GPIOC, GPIO_Pin_15)
#define KEY_POWER_IN GPIO_ReadInputDataBit(GPIOB, GPIO_Pin_10)

typedef struct {
    uint8_t kDown;                   /* a key-down is recognised in this scan */
    uint8_t kPress;                  /* a hold is recognised in this scan */
    uint8_t kUp;                     /* a release is recognised in this scan */
    uint8_t kCode;                   /* 255 after Init; not otherwise used */
    uint32_t kPressTime;             /* hold events since the last key-down or release */
    uint8_t kBuffer[KEY_BUFFER_LEN]; /* the last five readings, oldest first */
} KEY_ATTRIBUTE;

class KeyboardCls {
  public:
    KeyboardCls();
    void Init(void);
    void ScanKeyboard(void);
    uint8_t GetKeyCode(void);
    void ProcessKeyCode(uint8_t kCode);
    void SetLongTimeNoKeyCnt(void);
    /* Once a second from the task monitor: after an automatic power-off, re-send the mode at seconds 1, 4, 7.
     */
    void PowerOnKeyTransmitData(void);

    volatile KEY_ATTRIBUTE Key;
    volatile uint8_t PowerKeyStatusForRemoteLED; /* the light bar is switched on by the power key */
    volatile uint32_t LongTimeNoKeyCnt;          /* consecutive scans without a key */

  private:
    void SwitchLightBarOn(void);
    [[noreturn]] void AutoPowerOff(void);
    [[noreturn]] void PowerKeyPowerOff(void);
};

extern KeyboardCls Keyboard;
