/* The display application: one display cycle rebuilds the screen for the shared screen code (start and stop
 * screens, mode screens with the light bar drawing, the DIY and upload texts) and plays one animation cycle
 * of the selected light-bar mode. Built from graphics-library objects; other tasks steer it only through the
 * shared state and the redraw request bit of the keyboard event group. */
#pragma once
#include <stdint.h>

#include "lvgl.h"

/* ---- Lamps of the light bar drawing: 18 positions round the outline, anti-clockwise from the middle of the
 * left end. Bit i of a lamp mask selects lamp i. ---- */
#define FLASH_LIGHT_TOTAL_NUMBER 18
#define FLASH_LIGHT_MAX_NUMBER 17

#define LIGHT_ON_MID_LEFT 0x00001
#define LIGHT_ON_LOWER_LEFT 0x00002
#define LIGHT_ON_LOWER_RECTANBLE1 0x00004
#define LIGHT_ON_LOWER_RECTANBLE2 0x00008
#define LIGHT_ON_LOWER_RECTANBLE3 0x00010
#define LIGHT_ON_LOWER_RECTANBLE4 0x00020
#define LIGHT_ON_LOWER_RECTANBLE5 0x00040
#define LIGHT_ON_LOWER_RECTANBLE6 0x00080
#define LIGHT_ON_LOWER_RIGHT 0x00100
#define LIGHT_ON_MID_RIGHT 0x00200
#define LIGHT_ON_UPPER_RIGHT 0x00400
#define LIGHT_ON_UPPER_RECTANBLE6 0x00800
#define LIGHT_ON_UPPER_RECTANBLE5 0x01000
#define LIGHT_ON_UPPER_RECTANBLE4 0x02000
#define LIGHT_ON_UPPER_RECTANBLE3 0x04000
#define LIGHT_ON_UPPER_RECTANBLE2 0x08000
#define LIGHT_ON_UPPER_RECTANBLE1 0x10000
#define LIGHT_ON_UPPER_LEFT 0x20000

#define LIGTH_ON_ALL 0x3FFFF
#define LIGHT_ON_ALL_LEFT 0x3C01F
#define LIGHT_ON_ALL_RIGHT 0x03FE0
#define LIGHT_ON_ALL_LOWER 0x001FE
#define LIGHT_ON_ALL_LOWER_RECTANGLE 0x000FC
#define LIGHT_ON_LEFT 0x20003
#define LIGHT_ON_RIGHT 0x00700
#define LIGHT_ON_LEFT_RIGHT_SAME_TIME 0x20703
#define LIGHT_ON_ALL_UPPER_RECTANGLE 0x1F800

/* Running direction of a run: anti-clockwise steps to the next higher lamp index. */
#define DIR_ANTI_CLOCKWISE 0
#define DIR_CLOCKWISE 1

/* One step of a mode's animation. Durations in kernel ticks (1 ms). */
typedef struct {
    uint32_t FlashFlagBit; /* lamp mask of a group flash */
    uint16_t DelayTick;    /* pause after each lamp is lit; 0: none */
    uint16_t OnTimeTick;   /* how long a flashed group stays lit; 0: no wait */
    uint16_t OffTimeTick;  /* how long the group stays dark afterwards; 0: the group is not put out */
    uint8_t Dir;           /* running direction of a run */
    uint8_t Start;         /* first lamp of a run */
    uint8_t Total;         /* lamps in a run */
} FLASH_TYPE_STR, *pFLASH_TYPE_STR;

class GuiAppCls {
  public:
    GuiAppCls();

    /* One display cycle; called over and over by the display task. */
    uint8_t TaskDisp(void);
    /* Builds the mode screen for ModeNo into a new background_win on parent. */
    void OverlayFont(lv_obj_t* parent, uint8_t ModeNo);
    /* Builds a text screen into a new background_win on parent. */
    void SetDiyModeHelp(lv_obj_t* parent, const char* TextBuffer);
    /* One flash of a lamp group; one running-light pass. 0: ran to its end, 1: cut short by a redraw request.
     */
    uint8_t SetManyLightFlash(lv_obj_t* obj_win, FLASH_TYPE_STR* pFlashType);
    uint8_t SetWateLampFlash(lv_obj_t* obj_win, FLASH_TYPE_STR* pFlashType);
    /* Store ScreenStatus as DIY mode 1 (2) if it is a valid mode (1 to 18); otherwise leave it. */
    void SetFlashModeDIY1(void);
    void SetFlashModeDIY2(void);

    volatile uint32_t TaskTickCnt; /* display cycles since start */

  private:
    uint8_t StartStopScreen(void);
    void PlayModeAnimation(uint8_t code, FLASH_TYPE_STR* pFlashType);
};

extern GuiAppCls Gui;

/* The firmware upload has started: show its text. */
void DispForIAP(void);
/* The opacity of the start and stop pictures; every object using their style is redrawn. */
void set_lv_opa_cover(uint8_t value);

/* The graphics library serves one task at a time: the display task holds this lock around each batch of
 * object operations between two waits, the graphics task around each call of the library's handler. */
void GuiLock(void);
void GuiUnlock(void);

/* Fixed texts of the display. */
extern const char constModeDescribe[18][38];
extern const char constModeSettingHelpText[151];
extern const char constModeSettingOkText[78];
extern const char constUploadFirmware[66];

/* The pictures. */
LV_IMG_DECLARE(img_background)
LV_IMG_DECLARE(img_logo)
LV_IMG_DECLARE(img_goodbye)
LV_IMG_DECLARE(img_red_sos)
LV_IMG_DECLARE(img_flash_light)
LV_IMG_DECLARE(img_rectangle_vertical)
LV_IMG_DECLARE(img_rectangle_horizontal)
LV_IMG_DECLARE(img_lower_left)
LV_IMG_DECLARE(img_lower_right)
LV_IMG_DECLARE(img_upper_right)
LV_IMG_DECLARE(img_upper_left)
