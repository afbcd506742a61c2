// The rest of the platform seam: the time base, the input devices, the periodic handler that refreshes the
// display (refresh.cpp) and reads the inputs, and the library's start-up.
#include <cstring>

#include "mem_internal.h"
#include "obj_internal.h"

struct _lv_indev_t {
    lv_indev_drv_t drv;
    uint32_t last_read;
};

namespace {

volatile uint32_t tick;
_lv_indev_t indevs[LV_INDEV_MAX_CNT];
uint8_t indev_cnt;

void read_inputs() {
    for (uint8_t i = 0; i < indev_cnt; i++) {
        _lv_indev_t& indev = indevs[i];
        if (lv_tick_elaps(indev.last_read) < LV_INDEV_DEF_READ_PERIOD) continue;
        indev.last_read = lv_tick_get();
        // No object reacts to input; a driver with more data waiting is drained, within bounds.
        lv_indev_data_t data;
        for (int reads = 0; reads < 16; reads++) {
            std::memset(&data, 0, sizeof(data));
            if (!indev.drv.read_cb(&indev.drv, &data)) break;
        }
    }
}

}  // namespace

void lv_init(void) {
    gfx::mem_reset();
    gfx::obj_reset();
    gfx::styles_init();
    gfx::theme_reset();
    gfx::disp_reset();
    std::memset(indevs, 0, sizeof(indevs));
    indev_cnt = 0;
    tick = 0;
}

void lv_tick_inc(uint32_t tick_period) {
    tick = tick + tick_period;
}
uint32_t lv_tick_get(void) {
    return tick;
}
uint32_t lv_tick_elaps(uint32_t prev_tick) {
    return lv_tick_get() - prev_tick;
}

void lv_indev_drv_init(lv_indev_drv_t* driver) {
    if (driver != nullptr) std::memset(driver, 0, sizeof(*driver));
}

lv_indev_t* lv_indev_drv_register(lv_indev_drv_t* driver) {
    if (driver == nullptr || driver->read_cb == nullptr || indev_cnt == LV_INDEV_MAX_CNT) return nullptr;
    _lv_indev_t& indev = indevs[indev_cnt++];
    indev.drv = *driver;
    indev.last_read = lv_tick_get();
    return &indev;
}

uint32_t lv_task_handler(void) {
    const uint32_t refresh_due = gfx::disp_refresh();
    read_inputs();
    return refresh_due;
}
