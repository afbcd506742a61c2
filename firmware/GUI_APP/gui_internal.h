/* What the parts of the display application share inside GUI_APP. */
#pragma once
#include <stdint.h>

#include "FreeRTOS.h"
#include "event_groups.h"
#include "lvgl.h"

extern lv_obj_t* power_on_win;
extern lv_obj_t* background_win;
extern uint8_t power_on_flag;
extern lv_style_t img_style;
extern lv_style_t my_style28;
extern lv_style_t my_style16;

/* Blocking with the graphics library released, so that the graphics task can refresh meanwhile. */
void GuiDelay(TickType_t ticks);
/* Waits up to `ticks` for any of event bits 0 to 7 of the keyboard event group, without clearing them; the
 * bits that were set (0 when the time ran out). */
EventBits_t GuiWaitRedraw(TickType_t ticks);
