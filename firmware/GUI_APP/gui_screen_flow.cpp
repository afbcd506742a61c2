/* The screen flow: one display cycle, the start and stop screens, the text screens, and the lock that keeps
 * the display task and the graphics task out of the graphics library at the same time. */
#include "Algol.h"
#include "UserGlobals.h"
#include "gui_app.h"
#include "gui_internal.h"
#include "lcd.h"
#include "task.h"

/* The start or stop screen's container and the window of the current mode, help or upload screen. */
lv_obj_t* power_on_win;
lv_obj_t* background_win;
/* Set by the start screen; the next cycle of mode 1 or 2 flashes the lamps three more times. */
uint8_t power_on_flag;
/* The style of the start and stop pictures; only its opacity changes during a fade. */
lv_style_t img_style;
lv_style_t my_style28;
lv_style_t my_style16;

/* The black bodies of the start window and of the text screens: they live as long as their windows. */
static lv_style_t power_on_win_style;
static lv_style_t text_win_style;

static volatile uint8_t GuiLockFlag;

/* Start screen: logo fade-in of 54 steps of 50 ticks up to opacity 159. Stop screen: 170 for 1 s, then 160
 * down to 4 in steps of 3 every 30 ticks, then half a second. */
#define LOGO_FADE_END 160
#define LOGO_FADE_STEP 3
#define LOGO_FADE_TICKS 50
#define GOODBYE_HOLD_OPA 170
#define GOODBYE_HOLD_TICKS 1000
#define GOODBYE_FADE_START 160
#define GOODBYE_FADE_STEP 3
#define GOODBYE_FADE_TICKS 30
#define GOODBYE_END_TICKS 500
#define START_END_TICKS 100

void GuiLock(void) {
    for (;;) {
        taskENTER_CRITICAL();
        if (GuiLockFlag == 0) {
            GuiLockFlag = 1;
            taskEXIT_CRITICAL();
            return;
        }
        taskEXIT_CRITICAL();
        vTaskDelay(1);
    }
}

void GuiUnlock(void) {
    GuiLockFlag = 0;
}

void GuiDelay(TickType_t ticks) {
    GuiUnlock();
    vTaskDelay(ticks);
    GuiLock();
}

EventBits_t GuiWaitRedraw(TickType_t ticks) {
    GuiUnlock();
    EventBits_t bits = 0;
    if (EventGroupHandleForKeyboard != NULL)
        bits = xEventGroupWaitBits(EventGroupHandleForKeyboard, 0xFF, pdFALSE, pdFALSE, ticks) & 0xFF;
    else
        vTaskDelay(ticks);
    GuiLock();
    return bits;
}

static void DeleteWindow(lv_obj_t** win) {
    if (*win == NULL) return;
    lv_obj_del(*win);
    *win = NULL;
}

static void BlackBody(lv_style_t* style) {
    lv_style_copy(style, &lv_style_plain_color);
    style->body.main_color.full = Rgb24ToRgb16(0, 0, 0);
    style->body.grad_color.full = Rgb24ToRgb16(0, 0, 0);
}

void set_lv_opa_cover(uint8_t value) {
    img_style.image.opa = value;
    lv_obj_report_style_mod(&img_style);
}

uint8_t GuiAppCls::TaskDisp(void) {
    GuiLock();
    TaskTickCnt = TaskTickCnt + 1;

    if (ScreenStatus >= eFLASH_MODE_1_SINGLE_FLASH && ScreenStatus <= eFLASH_MODE_18_POWER_ON_TEXT) {
        DeleteWindow(&background_win);
        if (PowerKeyStatus != 2) OverlayFont(lv_scr_act(), ScreenStatus);
    }

    FLASH_TYPE_STR flash = {LIGTH_ON_ALL, 0, 200, 200, DIR_ANTI_CLOCKWISE, 0, FLASH_LIGHT_TOTAL_NUMBER};
    const uint8_t code = ScreenStatus;
    switch (code) {
        case eFLASH_MODE_0_START:
            if (StartStopScreen()) {
                GuiUnlock();
                return 0;  // the unit is being switched off: nothing more is drawn
            }
            break;
        case eFLASH_MODE_20_DEL_POWER_ON_WIN:
            DeleteWindow(&power_on_win);
            DeleteWindow(&background_win);  // also reached from the DIY help screen
            AmbientTemperature = 20;        // placeholders until the first measurement
            BatteryVol = 0;
            OverlayFont(lv_scr_act(), eFLASH_MODE_1_SINGLE_FLASH);
            ScreenStatus = eFLASH_MODE_1_SINGLE_FLASH;
            break;
        case eFLASH_MODE_21_SET_DIY_HELP:
        case eFLASH_MODE_22_SET_DIY_OK:
        case eFLASH_MODE_23_UPLOAD_FIRMWARE:
            DeleteWindow(&background_win);
            SetDiyModeHelp(lv_scr_act(), code == eFLASH_MODE_21_SET_DIY_HELP ? constModeSettingHelpText
                                         : code == eFLASH_MODE_22_SET_DIY_OK ? constModeSettingOkText
                                                                             : constUploadFirmware);
            break;
        default:
            if (code >= eFLASH_MODE_1_SINGLE_FLASH && code <= eFLASH_MODE_16_SOS)
                PlayModeAnimation(code, &flash);
            break;
    }

    if (EventGroupHandleForKeyboard != NULL)
        xEventGroupClearBits(EventGroupHandleForKeyboard, EVENT_BIT_REDRAW);
    GuiUnlock();
    return 0;
}

/* The start screen (logo fading in) or, while the unit is switched off, the stop screen (good-bye fading
 * out). Returns 1 when the stop screen has ended. */
uint8_t GuiAppCls::StartStopScreen(void) {
    power_on_flag = 1;
    lv_theme_set_current(lv_theme_night_init(210, NULL));

    power_on_win = lv_cont_create(lv_scr_act(), NULL);
    lv_obj_set_size(power_on_win, lv_obj_get_width(lv_scr_act()), lv_obj_get_height(lv_scr_act()));
    lv_cont_set_layout(power_on_win, LV_LAYOUT_OFF);
    BlackBody(&power_on_win_style);
    lv_cont_set_style(power_on_win, LV_CONT_STYLE_MAIN, &power_on_win_style);

    lv_style_copy(&img_style, &lv_style_transp);
    img_style.image.color.full = Rgb24ToRgb16(0, 0, 0);
    img_style.image.intense = 0;
    img_style.image.opa = 0;  // the picture starts invisible

    lv_obj_t* picture = lv_img_create(power_on_win, NULL);
    if (PowerKeyStatus == 2) {
        lv_img_set_src(picture, &img_goodbye);
        lv_img_set_style(picture, LV_IMG_STYLE_MAIN, &img_style);
        lv_obj_align(picture, NULL, LV_ALIGN_IN_TOP_LEFT, 70, 85);
    } else if (PowerKeyStatus == 1) {
        lv_img_set_src(picture, &img_logo);
        lv_img_set_style(picture, LV_IMG_STYLE_MAIN, &img_style);
        lv_obj_align(picture, NULL, LV_ALIGN_IN_TOP_LEFT, 0, 0);
    }

    LCD_BL_LED_ON;
    LcdBackLightFlag = 1;

    if (PowerKeyStatus == 2) {
        set_lv_opa_cover(GOODBYE_HOLD_OPA);
        GuiDelay(GOODBYE_HOLD_TICKS);
        for (int v = GOODBYE_FADE_START; v > 3; v -= GOODBYE_FADE_STEP) {
            set_lv_opa_cover((uint8_t)v);
            GuiDelay(GOODBYE_FADE_TICKS);
        }
        GuiDelay(GOODBYE_END_TICKS);
        PowerKeyStatus = 3;
        LCD_BL_LED_OFF;
        return 1;
    }
    if (PowerKeyStatus == 1) {
        for (int v = 0; v < LOGO_FADE_END; v += LOGO_FADE_STEP) {
            set_lv_opa_cover((uint8_t)v);
            GuiDelay(LOGO_FADE_TICKS);
        }
    }
    GuiDelay(START_END_TICKS);
    lv_obj_del(picture);
    ScreenStatus = eFLASH_MODE_20_DEL_POWER_ON_WIN;
    return 0;
}

void GuiAppCls::SetDiyModeHelp(lv_obj_t* parent, const char* TextBuffer) {
    background_win = lv_obj_create(parent, NULL);
    lv_obj_set_size(background_win, lv_obj_get_width(parent), lv_obj_get_height(parent));
    BlackBody(&text_win_style);
    lv_cont_set_style(background_win, LV_CONT_STYLE_MAIN, &text_win_style);

    lv_style_copy(&my_style28, &lv_style_plain_color);
    my_style28.text.font = &lv_font_roboto_22;
    lv_obj_t* label = lv_label_create(background_win, NULL);
    lv_label_set_style(label, LV_LABEL_STYLE_MAIN, &my_style28);
    lv_label_set_recolor(label, true);
    lv_label_set_text(label, TextBuffer);
    lv_obj_align(label, NULL, LV_ALIGN_IN_TOP_LEFT, 0, 0);
}
