// Measures what the graphics library's rendering costs on the chip's core: an image for QEMU's netduinoplus2
// (Cortex-M4F, built with the chip's compiler settings) that renders the remote's mode screen (background
// picture, status and mode labels, all 18 lamp pictures) into memory and reports the instructions spent per
// rendered pixel through semihosting. Run it with the instruction counter on (see ../README.md):
//
//   qemu-system-arm -M netduinoplus2 -nographic -semihosting -icount shift=0 -kernel render_cost_qemu.elf
//
// With -icount the emulated clock advances a fixed step per instruction, so SysTick counts instructions; a
// loop of known length gives the counts per instruction.
#include <stdint.h>
#include <stdio.h>

#include "gui_app.h"
#include "lvgl.h"
#include "stm32f4xx.h"

namespace {

// Rows of the drawing buffer: the emulated machine has 128 KiB of RAM, so the screen renders in stripes.
constexpr uint32_t kBufferRows = 80;
lv_color_t buffer[320 * kBufferRows];
uint32_t flushedPixels;

void flush(lv_disp_drv_t* drv, const lv_area_t* area, lv_color_t*) {
    flushedPixels += (uint32_t)(area->x2 - area->x1 + 1) * (uint32_t)(area->y2 - area->y1 + 1);
    lv_disp_flush_ready(drv);
}

void print(const char* text) {
    register uint32_t op asm("r0") = 0x04;  // SYS_WRITE0
    register const char* arg asm("r1") = text;
    asm volatile("bkpt 0xAB" : "+r"(op) : "r"(arg) : "memory");
}

[[noreturn]] void exitEmulator() {
    register uint32_t op asm("r0") = 0x18;      // SYS_EXIT
    register uint32_t arg asm("r1") = 0x20026;  // application exit
    asm volatile("bkpt 0xAB" : : "r"(op), "r"(arg) : "memory");
    for (;;) {
    }
}

void startCounter() {
    SysTick->LOAD = 0xFFFFFF;
    SysTick->VAL = 0;
    SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_ENABLE_Msk;
}

uint32_t counts(uint32_t from) {
    return (from - SysTick->VAL) & 0xFFFFFF;
}

// SysTick counts for a loop of 2 x n instructions.
uint32_t loopCounts(uint32_t n) {
    const uint32_t start = SysTick->VAL;
    asm volatile("1: subs %0, %0, #1\n bne 1b" : "+r"(n) : : "cc");
    return counts(start);
}

lv_obj_t* label(lv_obj_t* parent, lv_style_t* style, const char* text, lv_coord_t x, lv_coord_t y) {
    lv_obj_t* l = lv_label_create(parent, NULL);
    lv_label_set_style(l, LV_LABEL_STYLE_MAIN, style);
    lv_label_set_recolor(l, true);
    lv_label_set_text(l, text);
    lv_obj_align(l, NULL, LV_ALIGN_IN_TOP_LEFT, x, y);
    return l;
}

void picture(lv_obj_t* parent, const lv_img_dsc_t* src, lv_coord_t x, lv_coord_t y) {
    lv_obj_t* img = lv_img_create(parent, NULL);
    lv_img_set_src(img, src);
    lv_obj_align(img, NULL, LV_ALIGN_IN_TOP_LEFT, x, y);
}

const struct {
    const lv_img_dsc_t* src;
    lv_coord_t x, y;
} kLamps[18] = {{&img_rectangle_vertical, 58, 102},    {&img_lower_left, 58, 138},
                {&img_rectangle_horizontal, 90, 152},  {&img_rectangle_horizontal, 114, 152},
                {&img_rectangle_horizontal, 138, 152}, {&img_rectangle_horizontal, 162, 152},
                {&img_rectangle_horizontal, 186, 152}, {&img_rectangle_horizontal, 210, 152},
                {&img_lower_right, 234, 138},          {&img_rectangle_vertical, 254, 102},
                {&img_upper_right, 234, 76},           {&img_rectangle_horizontal, 210, 76},
                {&img_rectangle_horizontal, 186, 76},  {&img_rectangle_horizontal, 162, 76},
                {&img_rectangle_horizontal, 138, 76},  {&img_rectangle_horizontal, 114, 76},
                {&img_rectangle_horizontal, 90, 76},   {&img_upper_left, 58, 76}};

// Instructions per pixel of one full refresh of the screen as it stands.
uint32_t renderCounts(lv_obj_t* scr) {
    lv_obj_invalidate(scr);
    lv_tick_inc(1000);
    flushedPixels = 0;
    const uint32_t start = SysTick->VAL;
    lv_task_handler();
    return counts(start);
}

}  // namespace

int main(void) {
    startCounter();
    const uint32_t loop = loopCounts(500000);  // one million instructions

    lv_init();
    lv_disp_setup(buffer, sizeof buffer / sizeof buffer[0], 320, 240, flush, NULL);

    static lv_style_t style22, style16;
    lv_style_copy(&style22, &lv_style_plain_color);
    style22.text.font = &lv_font_roboto_22;
    lv_style_copy(&style16, &lv_style_plain_color);
    style16.text.font = &lv_font_roboto_16;
    lv_obj_t* win = lv_obj_create(lv_scr_act(), NULL);
    lv_obj_set_size(win, 320, 240);
    picture(win, &img_background, 0, 0);
    label(win, &style22, "#00FF00 " LV_SYMBOL_BATTERY_FULL "#", 280, 15);
    label(win, &style22, "#EFEFF0 BY DAY #", 120, 15);
    label(win, &style22, "#EFEFF0 MODE ##00DDC6 10 ##EFEFF0 : #", 10, 205);
    label(win, &style16, "#EFEFF0 Cruise1.#", 120, 207);
    const uint32_t screen = renderCounts(lv_scr_act());
    const uint32_t screenPixels = flushedPixels;
    for (const auto& l : kLamps) picture(win, l.src, l.x, l.y);
    const uint32_t lamps = renderCounts(lv_scr_act());

    char line[256];
    snprintf(line, sizeof line,
             "counts per million instructions %lu\nmode screen: %lu counts for %lu pixels\n"
             "with 18 lamps: %lu counts\ninstructions per pixel: %lu.%02lu (mode screen), %lu.%02lu (with "
             "lamps)\n",
             (unsigned long)loop, (unsigned long)screen, (unsigned long)screenPixels, (unsigned long)lamps,
             (unsigned long)(100ull * screen * 1000000 / loop / screenPixels / 100),
             (unsigned long)(100ull * screen * 1000000 / loop / screenPixels % 100),
             (unsigned long)(100ull * lamps * 1000000 / loop / screenPixels / 100),
             (unsigned long)(100ull * lamps * 1000000 / loop / screenPixels % 100));
    print(line);
    exitEmulator();
}
