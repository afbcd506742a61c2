/*
 * Gives the graphics library its drawing buffer and copies each finished area to the panel.
 */
#include "lv_port_disp.h"

#include "stm32f4xx.h"
#include "lcd.h"
#include "lvgl.h"

/* One full screen: the library renders any invalidated area in one pass. */
#define DISP_BUF_PIXELS (320 * 240)

static lv_color_t color_buf[DISP_BUF_PIXELS];

static void disp_flush(lv_disp_drv_t* disp_drv, const lv_area_t* area, lv_color_t* color_p) {
    // Both corners are inclusive, hence the + 1: 0..319 by 0..239 makes 76800 pixels.
    const uint32_t pixels = (uint32_t)(area->x2 - area->x1 + 1) * (uint32_t)(area->y2 - area->y1 + 1);
    CHARGE_CYCLES(pixels * RENDER_CYCLES_PER_PIXEL);
    LCD_Color_Fill(area->x1, area->y1, area->x2, area->y2, &color_p->full);
    // Hands the buffer back to the library, so it must follow the fill.
    lv_disp_flush_ready(disp_drv);
}

void lv_port_disp_init(void) {
    lv_disp_setup(color_buf, DISP_BUF_PIXELS, lcddev.width, lcddev.height, disp_flush, NULL);
}
