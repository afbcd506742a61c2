// The platform seam: a display driver that receives rendered areas, an input driver that is polled, and a
// millisecond tick. lv_task_handler() does the periodic work (refresh, input reads) from the caller's task.
#ifndef GFX_LV_HAL_H
#define GFX_LV_HAL_H

#include "gfx/lv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _lv_obj_t lv_obj_t;

/* The drawing buffer: an area is rendered here before it is flushed. */
typedef struct {
    void* buf1;
    void* buf2;    /* accepted for compatibility; rendering always uses buf1 */
    uint32_t size; /* in pixels */
} lv_disp_buf_t;

struct _lv_disp_drv_t;
/* Writes the rendered pixels of area (row by row from the top, each row from the left, no gaps) to the panel,
 * then calls lv_disp_flush_ready(). Until it does, the buffer is the driver's and the library renders nothing
 * more. */
typedef void (*lv_disp_flush_cb_t)(struct _lv_disp_drv_t* disp_drv, const lv_area_t* area,
                                   lv_color_t* color_p);

typedef struct _lv_disp_drv_t {
    lv_coord_t hor_res;
    lv_coord_t ver_res;
    lv_disp_buf_t* buffer;
    lv_disp_flush_cb_t flush_cb;
    void* user_data;
} lv_disp_drv_t;

/* A registered display; the library keeps its own copy of the driver. */
typedef struct _lv_disp_t lv_disp_t;

/* size_in_px_cnt: the number of pixels buf1 holds (at least one row of the display). */
void lv_disp_buf_init(lv_disp_buf_t* disp_buf, void* buf1, void* buf2, uint32_t size_in_px_cnt);
/* Defaults: the maximum resolution, no buffer, no flush. */
void lv_disp_drv_init(lv_disp_drv_t* driver);
/* The display becomes the default one, with a new empty active screen. One display is supported: NULL when
 * one is registered already, or the driver has no buffer, no flush or an empty resolution. */
lv_disp_t* lv_disp_drv_register(lv_disp_drv_t* driver);
/* This library's shorthand for the three calls above: a hor_res x ver_res display drawn through buf
 * (size_in_px_cnt pixels) and written to the panel by flush_cb, with user_data in its driver. NULL as
 * lv_disp_drv_register() gives it. */
lv_disp_t* lv_disp_setup(lv_color_t* buf, uint32_t size_in_px_cnt, lv_coord_t hor_res, lv_coord_t ver_res,
                         lv_disp_flush_cb_t flush_cb, void* user_data);
/* The default display, NULL before one is registered. */
lv_disp_t* lv_disp_get_default(void);
lv_coord_t lv_disp_get_hor_res(lv_disp_t* disp);
lv_coord_t lv_disp_get_ver_res(lv_disp_t* disp);
/* Called by the flush callback when the panel has taken the pixels. */
void lv_disp_flush_ready(lv_disp_drv_t* disp_drv);

/* Input devices. The library polls them but has no object that reacts to input. */
typedef enum {
    LV_INDEV_TYPE_NONE,
    LV_INDEV_TYPE_POINTER,
    LV_INDEV_TYPE_KEYPAD,
    LV_INDEV_TYPE_BUTTON,
    LV_INDEV_TYPE_ENCODER,
} lv_indev_type_t;

enum { LV_INDEV_STATE_REL = 0, LV_INDEV_STATE_PR };
typedef uint8_t lv_indev_state_t;

typedef struct {
    lv_point_t point; /* pointer position */
    uint32_t key;     /* keypad key */
    uint32_t btn_id;  /* button index */
    int16_t enc_diff; /* encoder steps */
    lv_indev_state_t state;
} lv_indev_data_t;

typedef struct _lv_indev_drv_t {
    lv_indev_type_t type;
    /* Fills data; returns true when more data is waiting (it is then read again at once). */
    bool (*read_cb)(struct _lv_indev_drv_t* indev_drv, lv_indev_data_t* data);
    void* user_data;
} lv_indev_drv_t;

typedef struct _lv_indev_t lv_indev_t;

void lv_indev_drv_init(lv_indev_drv_t* driver);
/* The device is read every LV_INDEV_DEF_READ_PERIOD ms. NULL when LV_INDEV_MAX_CNT are registered or the
 * driver has no read callback. */
lv_indev_t* lv_indev_drv_register(lv_indev_drv_t* driver);
#define LV_INDEV_MAX_CNT 2

/* Time base: advance the library's millisecond clock (safe from an interrupt). */
void lv_tick_inc(uint32_t tick_period);
uint32_t lv_tick_get(void);
/* Milliseconds since prev_tick, across the clock's wrap. */
uint32_t lv_tick_elaps(uint32_t prev_tick);

/* Periodic work: refreshes the invalidated areas at most every LV_DISP_DEF_REFR_PERIOD ms and reads the input
 * devices every LV_INDEV_DEF_READ_PERIOD ms. Returns the milliseconds until work is next due. */
uint32_t lv_task_handler(void);

/* Start-up: an empty heap, the built-in styles, no display, no theme. Calling it again starts afresh. */
void lv_init(void);

#ifdef __cplusplus
}
#endif

#endif /* GFX_LV_HAL_H */
