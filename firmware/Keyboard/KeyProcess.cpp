/* What each key does: mode stepping, SOS and torch, test lamp, day or night, the two DIY modes, the light bar
 * on and off, and the power-key power-off. Called by the scanner with exactly one event flag set. */
#include "FreeRTOS.h"
#include "Keyboard.h"
#include "LED.h"
#include "RF_Transmit.h"
#include "UART.h"
#include "UserGlobals.h"
#include "UserSys.h"
#include "event_groups.h"
#include "gui_app.h"
#include "lcd.h"
#include "stm32f4xx_iwdg.h"
#include "task.h"

// Before the event group exists a request is dropped, not kept for later.
static void Redraw(void) {
    if (EventGroupHandleForKeyboard != NULL)
        xEventGroupSetBits(EventGroupHandleForKeyboard, EVENT_BIT_REDRAW);
}

static uint8_t IsValidStoredMode(uint8_t mode) {
    return (mode >= eFLASH_MODE_MIN_VALID && mode <= eFLASH_MODE_MAX_VALID) ? 1 : 0;
}

// Handles the one event the scanner left in Key and decides from the screen read on entry. The
// mode keys only set ScreenStatus: after a key-down ScanKeyboard transmits it, except for SOS and
// the power key. Those two, and the DIY recall on release, transmit for themselves.
void KeyboardCls::ProcessKeyCode(uint8_t kCode) {
    uint8_t screen = ScreenStatus;
    if ((screen == eFLASH_MODE_17_TURN_OFF_LED || screen == eFLASH_MODE_18_POWER_ON_TEXT) &&
        kCode != eKEY_CODE_SOS && kCode != eKEY_CODE_POWER_KEY)
        return;
    // The power key is blocked as well, so SOS has to be ended before the unit can be switched off
    // by key.
    if (SosFlag == 1 && kCode != eKEY_CODE_SOS) return;

    const uint8_t down = Key.kDown;
    const uint8_t up = Key.kUp;
    // The test is for equality because kPressTime grows by one with each held scan: a long press
    // acts when the count is reached, not on each scan after it.
    const uint8_t longPress = (Key.kPress == 1 && Key.kPressTime == KEY_LONG_PRESS_TIME) ? 1 : 0;

    switch (kCode) {
        case eKEY_CODE_SOS:
            if (down) {
                // The torch toggles at key-down, before it is known whether the press becomes a
                // long one. Starting SOS therefore clears the flag again: with the torch off, it
                // goes 0, 1 at key-down, then 0 at the long press.
                FlashLampFlag = (FlashLampFlag == 0) ? 1 : 0;
                if (SosFlag == 1) {
                    SosFlag = 0;
                    FlashLampFlag = 0;
                    ScreenStatus = PreScreenStatus;
                    RF433.SetTransmitDataFlag(eKEY_CODE_SOS, ScreenStatus);
                }
            } else if (longPress && SosFlag == 0) {
                SosFlag = 1;
                // Saved before ScreenStatus is overwritten, for the key-down that ends SOS. If SOS
                // starts with the light bar off, this holds the light-bar-off screen, which
                // SwitchLightBarOn later replaces with cruise 2.
                PreScreenStatus = ScreenStatus;
                ScreenStatus = eFLASH_MODE_16_SOS;
                RF433.SetTransmitDataFlag(eKEY_CODE_SOS, eFLASH_MODE_16_SOS);
                FlashLampFlag = 0;
                // The scanner requests a redraw on key-down and release but not during a hold, so
                // long-press actions ask for their own.
                Redraw();
            }
            break;

        case eKEY_CODE_CRUISE:
            if (down)
                ScreenStatus =
                    (screen == eFLASH_MODE_11_CRUISE1) ? eFLASH_MODE_12_CRUISE2 : eFLASH_MODE_11_CRUISE1;
            break;

        case eKEY_CODE_DIY1:
        case eKEY_CODE_DIY2: {
            const uint8_t first = (kCode == eKEY_CODE_DIY1);
            if (longPress) {
                if (first)
                    Gui.SetFlashModeDIY1();
                else
                    Gui.SetFlashModeDIY2();
                ScreenStatus = eFLASH_MODE_22_SET_DIY_OK;
                Redraw();
            } else if (up) {
                // The release that follows a long press comes here too, so the confirmation screen
                // gives way to the stored mode, or to the help screen if the slot holds no valid
                // one.
                uint8_t stored = first ? FlashModeDIY1 : FlashModeDIY2;
                ScreenStatus = IsValidStoredMode(stored) ? stored : (uint8_t)eFLASH_MODE_21_SET_DIY_HELP;
                RF433.SetTransmitDataFlag(kCode, ScreenStatus);
            }
            break;
        }

        case eKEY_CODE_DAY:
            if (down) ByDay = 1;
            break;

        case eKEY_CODE_NIGHT:
            if (down) ByDay = 0;
            break;

        case eKEY_CODE_NEXT:
            if (down) {
                if (screen >= FLASH_MODE_MAX) {
                    ScreenStatus = FLASH_MODE_MIN;
                } else {
                    uint8_t next = (uint8_t)(screen + 1);
                    ScreenStatus = (next == eFLASH_MODE_2_NO_USE) ? (uint8_t)eFLASH_MODE_3_DOUBLE : next;
                }
            }
            break;

        case eKEY_CODE_BACK:
            if (down) {
                // Testing with <= also keeps the subtraction below from wrapping round at 0.
                if (screen <= FLASH_MODE_MIN) {
                    ScreenStatus = FLASH_MODE_MAX;
                } else {
                    uint8_t back = (uint8_t)(screen - 1);
                    ScreenStatus =
                        (back == eFLASH_MODE_2_NO_USE) ? (uint8_t)eFLASH_MODE_1_SINGLE_FLASH : back;
                }
            }
            break;

        case eKEY_CODE_DIY3:
            if (down)
                TestLampFlag = (TestLampFlag == 0) ? 1 : 0;
            else if (longPress)
                Redraw();
            break;

        case eKEY_CODE_POWER_KEY:
            // The light bar switches on release, so that a hold can still turn into a power-off;
            // PowerKeyPowerOff never returns, so no release is handled after it.
            if (up) {
                if (PowerKeyStatusForRemoteLED == 1) {
                    PowerKeyStatusForRemoteLED = 0;
                    PreScreenStatus = ScreenStatus;
                    ScreenStatus = eFLASH_MODE_17_TURN_OFF_LED;
                    RF433.SetTransmitDataFlag(eKEY_CODE_POWER_KEY, eFLASH_MODE_17_TURN_OFF_LED);
                } else {
                    SwitchLightBarOn();
                }
            } else if (longPress) {
                // A hold in the first ten seconds confirms the power instead of cutting it: a
                // count of 9 keeps the unit on, 10 switches it off.
                if (SystemSecondCnt < 10) {
                    PowerKeyStatus = 1;
                    Sys.SystemPowerOn();
                } else {
                    PowerKeyPowerOff();
                }
            }
            break;

        default:
            break;
    }
}

// Runs in the scanner's own call and does not return, so no further key is read. The delays need
// the scheduler and must come before interrupts are disabled.
void KeyboardCls::PowerKeyPowerOff(void) {
    PowerKeyStatus = 2;
    uint8_t shown = ScreenStatus;
    ScreenStatus = eFLASH_MODE_0_START; /* the display plays its good-bye picture */
    PowerOffMode = 0;
    RF433.SetTransmitDataFlag(eKEY_CODE_POWER_KEY, eKEY_CODE_POWER_OFF);
    Redraw();
    Uart.puts("Power key turn off...");
    // Waits 3 x 800 = 2400 ticks, reloading the watchdog every 400, and requests the power-off
    // message three more times after the first.
    for (int i = 0; i < 3; i++) {
        IWDG_ReloadCounter();
        vTaskDelay(400);
        IWDG_ReloadCounter();
        vTaskDelay(400);
        RF433.SetTransmitDataFlag(eKEY_CODE_POWER_KEY, eKEY_CODE_POWER_OFF);
    }
    LedTurnOffKeyBackLight();
    /* The good-bye picture ends dark: its fade is longer than this wait, and the unit stays powered (and the
     * picture lit) for as long as the key is held or a charger is connected. */
    LCD_BL_LED_OFF;
    ScreenStatus = shown;
    Sys.WriteParameterToNorFlash(); /* keeps the mode shown before the power-off */
    __disable_irq();
    for (;;) {
        // Power may stay on while the key is held, and without the reload the watchdog would
        // restart the unit.
        IWDG_ReloadCounter();
        Sys.SystemPowerOff();
    }
}
