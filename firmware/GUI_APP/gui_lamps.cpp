/* The lamp animation of the light-bar drawing: a lamp is lit by creating its picture on the mode screen's
 * window and put out by deleting it. Each mode plays a program of group flashes or running lights. */
#include "UserGlobals.h"
#include "gui_app.h"
#include "gui_internal.h"

/* Top-left corner of each lamp picture on the screen, in index order. */
static const uint32_t FlashLightPosX[FLASH_LIGHT_TOTAL_NUMBER] = {58,  58,  90,  114, 138, 162, 186, 210, 234,
                                                                  254, 234, 210, 186, 162, 138, 114, 90,  58};
static const uint32_t FlashLightPosY[FLASH_LIGHT_TOTAL_NUMBER] = {102, 138, 152, 152, 152, 152, 152, 152, 138,
                                                                  102, 76,  76,  76,  76,  76,  76,  76,  76};
static const lv_img_dsc_t* const src_img_table[FLASH_LIGHT_TOTAL_NUMBER] = {
    &img_rectangle_vertical,   &img_lower_left,           &img_rectangle_horizontal,
    &img_rectangle_horizontal, &img_rectangle_horizontal, &img_rectangle_horizontal,
    &img_rectangle_horizontal, &img_rectangle_horizontal, &img_lower_right,
    &img_rectangle_vertical,   &img_upper_right,          &img_rectangle_horizontal,
    &img_rectangle_horizontal, &img_rectangle_horizontal, &img_rectangle_horizontal,
    &img_rectangle_horizontal, &img_rectangle_horizontal, &img_upper_left,
};

static lv_obj_t* LightLamp(lv_obj_t* obj_win, uint8_t lamp) {
    /* While the unit switches itself off there is no mode screen: a lamp without a window would be a screen
     * of its own, never deleted, and the graphics heap would fill within the few cycles left. */
    if (obj_win == NULL || lamp > FLASH_LIGHT_MAX_NUMBER) return NULL;
    lv_obj_t* image = lv_img_create(obj_win, NULL);
    lv_img_set_src(image, src_img_table[lamp]);
    lv_obj_align(image, NULL, LV_ALIGN_IN_TOP_LEFT, (int16_t)FlashLightPosX[lamp],
                 (int16_t)FlashLightPosY[lamp]);
    return image;
}

uint8_t GuiAppCls::SetManyLightFlash(lv_obj_t* obj_win, FLASH_TYPE_STR* pFlashType) {
    lv_obj_t* lamps[FLASH_LIGHT_TOTAL_NUMBER] = {NULL};
    for (uint8_t i = 0; i < FLASH_LIGHT_TOTAL_NUMBER; i++) {
        if (pFlashType->FlashFlagBit & (1UL << i)) lamps[i] = LightLamp(obj_win, i);
        if (pFlashType->DelayTick != 0 && GuiWaitRedraw(pFlashType->DelayTick)) return 1;
    }
    if (pFlashType->OnTimeTick != 0 && GuiWaitRedraw(pFlashType->OnTimeTick)) return 1;
    if (pFlashType->OffTimeTick == 0) return 0;  // the group stays lit
    for (uint8_t i = 0; i < FLASH_LIGHT_TOTAL_NUMBER; i++)
        if ((pFlashType->FlashFlagBit & (1UL << i)) && lamps[i] != NULL) lv_obj_del(lamps[i]);
    if (GuiWaitRedraw(pFlashType->OffTimeTick)) return 1;
    return 0;
}

uint8_t GuiAppCls::SetWateLampFlash(lv_obj_t* obj_win, FLASH_TYPE_STR* pFlashType) {
    uint8_t lamp = pFlashType->Start;
    for (uint8_t n = 0; n < pFlashType->Total; n++) {
        LightLamp(obj_win, lamp);
        if (pFlashType->Dir == DIR_ANTI_CLOCKWISE)
            lamp = lamp >= FLASH_LIGHT_MAX_NUMBER ? 0 : lamp + 1;
        else if (pFlashType->Dir == DIR_CLOCKWISE)
            lamp = lamp == 0 ? FLASH_LIGHT_MAX_NUMBER : lamp - 1;
        if (pFlashType->DelayTick != 0 && GuiWaitRedraw(pFlashType->DelayTick)) return 1;
    }
    return 0;
}

namespace {

// One step of a mode program: a group flash, or a running light.
struct ModeStep {
    uint8_t run;
    uint32_t mask;  // flash
    uint16_t on, off;
    uint8_t start, dir, total;  // run
    uint16_t delay;
};

constexpr ModeStep Flash(uint32_t mask, uint16_t on, uint16_t off) {
    return ModeStep{0, mask, on, off, 0, 0, 0, 0};
}
constexpr ModeStep Run(uint8_t start, uint8_t dir, uint8_t total, uint16_t delay) {
    return ModeStep{1, 0, 0, 0, start, dir, total, delay};
}

const ModeStep kDouble[] = {Flash(LIGTH_ON_ALL, 200, 200), Flash(LIGTH_ON_ALL, 200, 1000)};
const ModeStep kTriple[] = {Flash(LIGTH_ON_ALL, 200, 200), Flash(LIGTH_ON_ALL, 200, 200),
                            Flash(LIGTH_ON_ALL, 200, 500)};
const ModeStep kLeftRight[] = {Flash(LIGHT_ON_ALL_LEFT, 200, 200), Flash(LIGHT_ON_ALL_RIGHT, 200, 200)};
const ModeStep kAntiClockwiseSlow[] = {Run(0, DIR_ANTI_CLOCKWISE, 18, 300)};
const ModeStep kClockwiseSlow[] = {Run(0, DIR_CLOCKWISE, 18, 300)};
const ModeStep kAntiClockwiseFast[] = {Run(0, DIR_ANTI_CLOCKWISE, 18, 200)};
const ModeStep kClockwiseFast[] = {Run(0, DIR_CLOCKWISE, 18, 200)};
const ModeStep kClockwise[] = {Flash(LIGHT_ON_MID_LEFT, 200, 10),
                               Flash(LIGHT_ON_UPPER_LEFT, 200, 10),
                               Flash(LIGHT_ON_ALL_UPPER_RECTANGLE, 100, 10),
                               Flash(LIGHT_ON_UPPER_RIGHT, 200, 10),
                               Flash(LIGHT_ON_MID_RIGHT, 200, 10),
                               Flash(LIGHT_ON_LOWER_RIGHT, 200, 10),
                               Flash(LIGHT_ON_ALL_LOWER_RECTANGLE, 100, 10),
                               Flash(LIGHT_ON_LOWER_LEFT, 200, 10)};
const ModeStep kCruise1[] = {Flash(LIGTH_ON_ALL, 200, 0)};
const ModeStep kCruise2[] = {Flash(LIGHT_ON_LEFT_RIGHT_SAME_TIME, 200, 0)};
const ModeStep kCenterArrow[] = {Flash(0x00030, 200, 0), Flash(0x00078, 200, 0), Flash(0x000FC, 200, 0),
                                 Flash(0x001FE, 200, 0), Flash(0x00201, 200, 0)};
const ModeStep kLeftArrow[] = {Run(9, DIR_CLOCKWISE, 10, 200)};
const ModeStep kRightArrow[] = {Run(0, DIR_ANTI_CLOCKWISE, 10, 200)};
// S, O, S: three short, three long, three short flashes; the task monitor is told before each.
const ModeStep kSos[] = {
    Flash(LIGTH_ON_ALL, 200, 200), Flash(LIGTH_ON_ALL, 200, 200), Flash(LIGTH_ON_ALL, 200, 500),
    Flash(LIGTH_ON_ALL, 400, 200), Flash(LIGTH_ON_ALL, 400, 200), Flash(LIGTH_ON_ALL, 400, 500),
    Flash(LIGTH_ON_ALL, 200, 200), Flash(LIGTH_ON_ALL, 200, 200), Flash(LIGTH_ON_ALL, 200, 2000)};
const ModeStep kSingle[] = {Flash(LIGTH_ON_ALL, 200, 200)};

struct ModeProgram {
    const ModeStep* steps;
    uint8_t count;
};
#define PROGRAM(steps) \
    { steps, sizeof steps / sizeof steps[0] }

// By screen code 1 to 16.
const ModeProgram kPrograms[16] = {
    PROGRAM(kSingle),        PROGRAM(kSingle),
    PROGRAM(kDouble),        PROGRAM(kTriple),
    PROGRAM(kLeftRight),     PROGRAM(kAntiClockwiseSlow),
    PROGRAM(kClockwiseSlow), PROGRAM(kAntiClockwiseFast),
    PROGRAM(kClockwiseFast), PROGRAM(kClockwise),
    PROGRAM(kCruise1),       PROGRAM(kCruise2),
    PROGRAM(kCenterArrow),   PROGRAM(kLeftArrow),
    PROGRAM(kRightArrow),    PROGRAM(kSos),
};

// The power-on extension of modes 1 and 2: three more flashes of all lamps.
#define POWER_ON_EXTRA_FLASHES 3

}  // namespace

static uint8_t PlayStep(GuiAppCls& gui, const ModeStep& step, FLASH_TYPE_STR* pFlashType) {
    if (step.run) {
        pFlashType->Start = step.start;
        pFlashType->Dir = step.dir;
        pFlashType->Total = step.total;
        pFlashType->DelayTick = step.delay;
        return gui.SetWateLampFlash(background_win, pFlashType);
    }
    pFlashType->FlashFlagBit = step.mask;
    pFlashType->OnTimeTick = step.on;
    pFlashType->OffTimeTick = step.off;
    pFlashType->DelayTick = 0;
    return gui.SetManyLightFlash(background_win, pFlashType);
}

void GuiAppCls::PlayModeAnimation(uint8_t code, FLASH_TYPE_STR* pFlashType) {
    const ModeProgram& program = kPrograms[code - 1];
    for (uint8_t i = 0; i < program.count; i++) {
        if (code == eFLASH_MODE_16_SOS) TMC.Disp = 0;
        if (PlayStep(*this, program.steps[i], pFlashType)) break;  // a redraw request ends the cycle
    }
    if ((code == eFLASH_MODE_1_SINGLE_FLASH || code == eFLASH_MODE_2_NO_USE) && power_on_flag == 1) {
        // The first cycle after the start screen flashes four times, then goes to the saved mode.
        power_on_flag = 0;
        for (uint8_t i = 0; i < POWER_ON_EXTRA_FLASHES; i++) PlayStep(*this, kSingle[0], pFlashType);
        if (SaveScreenStatus >= eFLASH_MODE_MIN_VALID && SaveScreenStatus <= eFLASH_MODE_MAX_VALID)
            ScreenStatus = SaveScreenStatus;
    }
}
