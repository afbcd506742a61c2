// The graphics library: a retained-mode object tree (plain objects, containers, pictures, labels with colour
// commands), styles, the night theme, two Roboto fonts, and the display and input seam (a flush callback, an
// input read callback and a millisecond tick). The only header the firmware needs.
//
// Not thread-safe: one task at a time may call the library; lv_tick_inc() alone may run in an interrupt.
#ifndef LVGL_H
#define LVGL_H

#include "lv_conf.h"

#include "gfx/lv_types.h"
#include "gfx/lv_mem.h"
#include "gfx/lv_font.h"
#include "gfx/lv_symbol.h"
#include "gfx/lv_style.h"
#include "gfx/lv_hal.h"
#include "gfx/lv_obj.h"
#include "gfx/lv_cont.h"
#include "gfx/lv_img.h"
#include "gfx/lv_label.h"
#include "gfx/lv_theme.h"

#endif /* LVGL_H */
