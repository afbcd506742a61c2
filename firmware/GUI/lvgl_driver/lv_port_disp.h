/* The graphics library's display: one full-screen drawing buffer, flushed to the panel area by area. */
#pragma once

/* Core cycles the graphics library spends on one pixel of a flushed area of a mode screen (the background
 * picture, the labels, all 18 lamp pictures): 27.5 instructions measured on the chip build of the renderer
 * (render_cost/, see README.md) at about 1.5 cycles each. The virtual board charges this time when an area is
 * flushed; on the chip the rendering itself takes it. */
#define RENDER_CYCLES_PER_PIXEL 41

/* Registers the panel (LCD_Init must have run: the resolution comes from lcddev) as the default display. */
void lv_port_disp_init(void);
