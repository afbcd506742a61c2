#include "Keyboard.h"

#include "Beep.h"
#include "FreeRTOS.h"
#include "LED.h"
#include "RF_Transmit.h"
#include "UART.h"
#include "UserGlobals.h"
#include "UserSys.h"
#include "event_groups.h"
#include "stm32f4xx_iwdg.h"
#include "stm32f4xx_rcc.h"
#include "task.h"

KeyboardCls Keyboard;

/* The instance is zero-initialised with the rest of memory; Init sets it up. */
KeyboardCls::KeyboardCls() {}

static void ConfigurePins(GPIO_TypeDef* port, uint16_t pins, GPIOMode_TypeDef mode) {
    GPIO_InitTypeDef GPIO_InitStructure;
    GPIO_InitStructure.GPIO_Pin = pins;
    GPIO_InitStructure.GPIO_Mode = mode;
    GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
    GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
    GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_UP;
    GPIO_Init(port, &GPIO_InitStructure);
}

static void RequestRedraw(void) {
    if (EventGroupHandleForKeyboard != NULL)
        xEventGroupSetBits(EventGroupHandleForKeyboard, EVENT_BIT_REDRAW);
}

void KeyboardCls::Init(void) {
    RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOB | RCC_AHB1Periph_GPIOC, ENABLE);
    ConfigurePins(GPIOC, GPIO_Pin_13 | GPIO_Pin_14 | GPIO_Pin_15, GPIO_Mode_IN);
    ConfigurePins(KEY_ROW_PORT, KEY_ROW_ALL, GPIO_Mode_OUT);
    ConfigurePins(GPIOB, GPIO_Pin_12, GPIO_Mode_OUT); /* key back-light */

    /* The two newest entries keep their values (0 after reset): see the release rule in ScanKeyboard. */
    Key.kBuffer[0] = eKEY_CODE_NO_KEY;
    Key.kBuffer[1] = eKEY_CODE_NO_KEY;
    Key.kBuffer[2] = eKEY_CODE_NO_KEY;
    Key.kPressTime = 0;
    Key.kUp = 0;
    Key.kPress = 0;
    Key.kDown = 0;
    Key.kCode = eKEY_CODE_NO_KEY;

    PowerKeyStatus = 1;

    /* A unit that starts with the light bar off switches it back on in the mode it had before. */
    if (ScreenStatus == eFLASH_MODE_17_TURN_OFF_LED) SwitchLightBarOn();
}

/* Back to the mode to return to. The light-bar-off screen and the power-on text are no light-bar modes:
 * returning to one of them would leave the light bar off and the mode keys locked, so it takes cruise 2. */
void KeyboardCls::SwitchLightBarOn(void) {
    PowerKeyStatusForRemoteLED = 1;
    if (PreScreenStatus == eFLASH_MODE_17_TURN_OFF_LED || PreScreenStatus == eFLASH_MODE_18_POWER_ON_TEXT)
        PreScreenStatus = eFLASH_MODE_12_CRUISE2;
    ScreenStatus = PreScreenStatus;
    RF433.SetTransmitDataFlag(eKEY_CODE_POWER_KEY, ScreenStatus);
}

uint8_t KeyboardCls::GetKeyCode(void) {
    All_ROW_OUTPUT_LOW;
    if (KEY_COL_IN0 == 0 || KEY_COL_IN1 == 0 || KEY_COL_IN2 == 0) {
        static const uint16_t rows[KEY_TOTAL_ROW] = {KEY_ROW_OUT0, KEY_ROW_OUT1, KEY_ROW_OUT2};
        for (uint8_t r = 0; r < KEY_TOTAL_ROW; r++) {
            All_ROW_OUTPUT_HIGH;
            GPIO_ResetBits(KEY_ROW_PORT, rows[r]);
            uint8_t base = (uint8_t)(r * KEY_TOTAL_COLUMN);
            for (uint8_t n = 0; n < KEY_TOTAL_COLUMN; n++) {
                if (KEY_COL_IN0 == 0) return base;
                if (KEY_COL_IN1 == 0) return (uint8_t)(base + 1);
                if (KEY_COL_IN2 == 0) return (uint8_t)(base + 2);
            }
        }
    }
    if (KEY_POWER_IN == 1) return eKEY_CODE_POWER_KEY;
    return eKEY_CODE_NO_KEY;
}

void KeyboardCls::ScanKeyboard(void) {
    for (int i = 0; i < 8; i++) __NOP(); /* let the rows settle */
    uint8_t code = GetKeyCode();

    if (code != eKEY_CODE_NO_KEY) {
        LCD_BL_LED_ON;
        RF433.PowerOn();
        LedTurnOnKeyBackLight();
        LongTimeNoKeyCnt = 0;
    } else {
        LongTimeNoKeyCnt = LongTimeNoKeyCnt + 1;
        if (LongTimeNoKeyCnt > KEY_DIM_SCANS) {
            LCD_BL_LED_OFF;
            RF433.PowerOff();
            LedTurnOffKeyBackLight();
            LcdBackLightFlag = 0;
        }
        uint32_t limit = (FlashLampFlag == 1) ? KEY_POWER_OFF_SCANS_TORCH : KEY_POWER_OFF_SCANS;
        if (LongTimeNoKeyCnt > limit) AutoPowerOff();
    }

    for (int i = 0; i < KEY_BUFFER_LEN - 1; i++) Key.kBuffer[i] = Key.kBuffer[i + 1];
    Key.kBuffer[KEY_BUFFER_LEN - 1] = code;
    Key.kUp = 0;
    Key.kPress = 0;
    Key.kDown = 0;

    const volatile uint8_t* b = Key.kBuffer;
    if (b[0] == eKEY_CODE_NO_KEY && b[1] == eKEY_CODE_NO_KEY && b[2] == b[3] && b[3] == b[4] &&
        b[4] != eKEY_CODE_NO_KEY) {
        /* Key-down: three equal readings after two empty ones. */
        Key.kDown = 1;
        Key.kPressTime = 0;
        if (LcdBackLightFlag == 0) return; /* the stroke only wakes the unit */
        Beep.SetKeyboardBeep();
        RequestRedraw();
        ProcessKeyCode(code);
        if (code != eKEY_CODE_SOS && code != eKEY_CODE_POWER_KEY)
            RF433.SetTransmitDataFlag(code, ScreenStatus);
    } else if (b[0] == b[1] && b[1] == b[2] && b[2] == b[3] && b[3] == b[4] && b[4] != eKEY_CODE_NO_KEY) {
        /* Hold */
        Key.kPress = 1;
        Key.kPressTime = Key.kPressTime + 1;
        if (LcdBackLightFlag == 0) return;
        ProcessKeyCode(code);
    } else if (b[0] == b[1] && b[1] != eKEY_CODE_NO_KEY && b[2] == eKEY_CODE_NO_KEY &&
               b[3] == eKEY_CODE_NO_KEY && b[4] == eKEY_CODE_NO_KEY) {
        /* Release */
        Key.kUp = 1;
        Key.kPressTime = 0;
        if (LcdBackLightFlag == 0) {
            LcdBackLightFlag = 1; /* the release after a waking stroke enables the keys */
            return;
        }
        ProcessKeyCode(b[1]);
        RequestRedraw();
    }
}

void KeyboardCls::SetLongTimeNoKeyCnt(void) {
    LongTimeNoKeyCnt = 0;
    LCD_BL_LED_ON;
}

void KeyboardCls::PowerOnKeyTransmitData(void) {
    if (PowerOffMode != AUTO_TURN_OFF_FLAG) return;
    uint32_t s = SystemSecondCnt;
    if (s == 1 || s == 4 || s == 7) RF433.SetTransmitDataFlag(eKEY_CODE_POWER_KEY, ScreenStatus);
}

void KeyboardCls::AutoPowerOff(void) {
    PowerKeyStatus = 2;
    PowerOffMode = AUTO_TURN_OFF_FLAG;
    Sys.WriteParameterToNorFlash();
    Uart.puts("Long time no key,turn off...");
    for (int i = 0; i < 3; i++) {
        IWDG_ReloadCounter();
        vTaskDelay(400);
        IWDG_ReloadCounter();
        vTaskDelay(400);
    }
    LedTurnOffKeyBackLight();
    __disable_irq();
    for (;;) {
        IWDG_ReloadCounter();
        Sys.SystemPowerOff();
    }
}
