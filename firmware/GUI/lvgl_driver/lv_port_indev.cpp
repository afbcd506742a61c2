/*
 * Registers a keypad whose read callback leaves data untouched and returns false: nothing more to
 * read.
 */
#include "lv_port_indev.h"

#include "lvgl.h"

static bool touchpad_read(lv_indev_drv_t* indev_drv, lv_indev_data_t* data) {
    (void)indev_drv;
    (void)data;
    return false;
}

void lv_port_indev_init(void) {
    lv_indev_drv_t drv;
    lv_indev_drv_init(&drv);
    drv.type = LV_INDEV_TYPE_KEYPAD;
    drv.read_cb = touchpad_read;
    lv_indev_drv_register(&drv);
}
