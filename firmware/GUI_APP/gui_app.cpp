/*
 * Carries screen requests from other tasks: it stores the shown mode as a DIY mode, or selects the
 * upload text.
 */
#include "gui_app.h"

#include "UserGlobals.h"

GuiAppCls Gui;

GuiAppCls::GuiAppCls() : TaskTickCnt(0) {}

static uint8_t ShownValidMode(uint8_t* mode) {
    // Read once, so the value checked is the value stored.
    uint8_t s = ScreenStatus;
    if (s < eFLASH_MODE_MIN_VALID || s > eFLASH_MODE_MAX_VALID) return 0;
    *mode = s;
    return 1;
}

void GuiAppCls::SetFlashModeDIY1(void) {
    uint8_t mode;
    if (ShownValidMode(&mode)) FlashModeDIY1 = mode;
}

void GuiAppCls::SetFlashModeDIY2(void) {
    uint8_t mode;
    if (ShownValidMode(&mode)) FlashModeDIY2 = mode;
}

void DispForIAP(void) {
    ScreenStatus = eFLASH_MODE_23_UPLOAD_FIRMWARE;
}
