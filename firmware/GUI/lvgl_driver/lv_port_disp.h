/* The graphics library's display: one full-screen drawing buffer, flushed to the panel area by area. */
#pragma once

/* Core cycles the graphics library spends rendering, from what it did (lv_render_work_t): a pixel filled (a
 * blend call a pixel), a pixel of a picture (rows copied, or blended pixel by pixel), a pixel of a glyph box
 * (the text walk included) and an object drawn. Measured on the chip image over the tour: the cycles of
 * gfx::(anonymous namespace)::fill, gfx::draw_picture and gfx::draw_text and the rest of gfx::render
 * (T60_APP --image T60_APP.elf --profile ...), over the work the same tour counts. The virtual board charges
 * this time when an area is flushed; on the chip the rendering itself takes it. */
#define RENDER_CYCLES_PER_FILL_PIXEL 32
#define RENDER_CYCLES_PER_PICTURE_PIXEL 16
#define RENDER_CYCLES_PER_GLYPH_PIXEL 103
#define RENDER_CYCLES_PER_OBJECT 780
#define RENDER_CYCLES(work)                                                                                \
    ((work).fill_px * RENDER_CYCLES_PER_FILL_PIXEL + (work).picture_px * RENDER_CYCLES_PER_PICTURE_PIXEL + \
     (work).glyph_px * RENDER_CYCLES_PER_GLYPH_PIXEL + (work).objects * RENDER_CYCLES_PER_OBJECT)

/* Registers the panel (LCD_Init must have run: the resolution comes from lcddev) as the default display. */
void lv_port_disp_init(void);
