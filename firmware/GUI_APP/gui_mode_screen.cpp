/*
 * Builds the mode screen as a fresh window in each display cycle, from the shared lamp, battery,
 * charger, day and screen state. The objects are only created here; the graphics task renders
 * them, and the lamp animation later adds its pictures to the same background_win. Building also
 * notices a newly connected charger and reports it to the keyboard code. The caller holds GuiLock
 * throughout.
 */
#include <string.h>

#include "Algol.h"
#include "Keyboard.h"
#include "UserGlobals.h"
#include "gui_app.h"
#include "gui_internal.h"
#include "stm32f4xx_gpio.h"

/* Colour prefixes of the battery and charging symbols: red while the battery level is 0. */
static const char kBatteryEmptyColour[] = "#FF0000 ";
static const char kBatteryColour[] = "#00FF00 ";
/* Battery symbols by level 0 (empty) to 4 (full). */
static const char* const kBatterySymbols[5] = {LV_SYMBOL_BATTERY_EMPTY, LV_SYMBOL_BATTERY_1,
                                               LV_SYMBOL_BATTERY_2, LV_SYMBOL_BATTERY_3,
                                               LV_SYMBOL_BATTERY_FULL};

// Fits the longest text: 8 characters of colour prefix, at most 37 of description, the closing #
// and the terminator make 47.
#define TEXT_BUFFER_SIZE 64

static void AddLabel(lv_style_t* style, const char* text, lv_coord_t x, lv_coord_t y) {
    lv_obj_t* label = lv_label_create(background_win, NULL);
    lv_label_set_style(label, LV_LABEL_STYLE_MAIN, style);
    lv_label_set_recolor(label, true);
    lv_label_set_text(label, text);
    lv_obj_align(label, NULL, LV_ALIGN_IN_TOP_LEFT, x, y);
}

static void AddPicture(const lv_img_dsc_t* picture, lv_coord_t x, lv_coord_t y) {
    lv_obj_t* image = lv_img_create(background_win, NULL);
    lv_img_set_src(image, picture);
    lv_obj_align(image, NULL, LV_ALIGN_IN_TOP_LEFT, x, y);
}

void GuiAppCls::OverlayFont(lv_obj_t* parent, uint8_t ModeNo) {
    char text[TEXT_BUFFER_SIZE];

    // Overwrites the pointer, so the previous window must already be deleted, as TaskDisp does.
    background_win = lv_obj_create(parent, NULL);
    lv_obj_set_size(background_win, lv_obj_get_width(parent), lv_obj_get_height(parent));
    // Created first, so that everything added later lies on top of it.
    AddPicture(&img_background, 0, 0);

    lv_style_copy(&my_style28, &lv_style_plain_color);
    my_style28.text.font = &lv_font_roboto_22;

    if (SosFlag == 1)
        AddPicture(&img_red_sos, 8, 15);
    else if (FlashLampFlag == 1)
        AddPicture(&img_flash_light, 8, 15);

    const char* colour = BatteryVol == 0 ? kBatteryEmptyColour : kBatteryColour;
    strcpy(text, colour);
    strcat(text, kBatterySymbols[BatteryVol >= 4 ? 4 : BatteryVol]);
    strcat(text, "#");
    AddLabel(&my_style28, text, 280, 15);

    // The charger pulls its status line low while it charges.
    if (GPIO_ReadInputDataBit(GPIOA, GPIO_Pin_8) == 1) {
        // Rearms the detection: the next low level counts as a new connection.
        ChargeFlag = 0;
    } else {
        strcpy(text, colour);
        strcat(text, LV_SYMBOL_CHARGE);
        strcat(text, "#");
        AddLabel(&my_style28, text, 260, 15);
        if (ChargeFlag == 0) {
            ChargeFlag = 1;
            Keyboard.SetLongTimeNoKeyCnt();  // connecting the charger counts as a key: stay on, light up
        }
    }

    AddLabel(&my_style28, ByDay != 0 ? "#EFEFF0 BY DAY #" : "#EFEFF0 BY NIGHT #", 120, 15);

    // TaskDisp may pass mode 1 while ScreenStatus is still 20; neither text matches then, and the
    // mode line is drawn.
    const uint8_t code = ScreenStatus;
    if (code == eFLASH_MODE_18_POWER_ON_TEXT) {
        AddLabel(&my_style28, "#EFEFF0 Please turn on light bar #", 50, 205);
    } else if (code == eFLASH_MODE_17_TURN_OFF_LED) {
        AddLabel(&my_style28, "#EFEFF0 LIGHTBAR turned off #", 50, 205);
    } else {
        // The codes skip 2: code 3 is shown as mode 2, and so on up to code 16 as mode 15.
        uint8_t shown = ModeNo > 1 ? ModeNo - 1 : ModeNo;
        if (shown >= sizeof constModeDescribe / sizeof constModeDescribe[0]) shown = 0;
        char digits[11];
        Int2Str(shown, digits);
        strcpy(text, "#EFEFF0 MODE ##00DDC6 ");
        strcat(text, digits);
        strcat(text, " ##EFEFF0 : #");
        AddLabel(&my_style28, text, 10, 205);

        lv_style_copy(&my_style16, &lv_style_plain_color);
        my_style16.text.font = &lv_font_roboto_16;
        strcpy(text, "#EFEFF0 ");
        strcat(text, constModeDescribe[shown]);
        strcat(text, "#");
        // Two-digit numbers push the description 10 pixels right; description 4 has two lines and
        // starts 12 pixels higher.
        AddLabel(&my_style16, text, shown >= 10 ? 120 : 110, shown == 4 ? 195 : 207);
    }
}
