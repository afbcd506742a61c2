/* The graphics library's display: one full-screen drawing buffer, flushed to the panel area by area. */
#pragma once

/* Core cycles the graphics library spends on one pixel of a flushed area of a mode screen (the background
 * picture, the labels, all 18 lamp pictures), as the chip image's cycle profile of a full mode screen's
 * redraw shows (T60_APP --image T60_APP.elf --profile lv_task_handler --profile disp_flush: the longest
 * refresh less the longest flush, a pixel). The virtual board charges this time when an area is flushed; on the chip the
 * rendering itself takes it. */
#define RENDER_CYCLES_PER_PIXEL 44

/* Registers the panel (LCD_Init must have run: the resolution comes from lcddev) as the default display. */
void lv_port_disp_init(void);
