// The display and its refresh: invalidated areas are collected, joined where they overlap, rendered into the
// display buffer in stripes of whole rows and flushed one by one, at most every LV_DISP_DEF_REFR_PERIOD ms.
#include <cstring>

#include "draw.h"
#include "obj_internal.h"

struct _lv_disp_t {
    lv_disp_drv_t drv;
    lv_obj_t* act_scr;
    /* Invalidated since the last refresh. */
    lv_area_t inv[LV_INV_BUF_SIZE];
    uint8_t inv_cnt;
    /* The areas of the refresh under way: job[job_next] is flushed from row job_row on. */
    lv_area_t job[LV_INV_BUF_SIZE];
    uint8_t job_cnt;
    uint8_t job_next;
    lv_coord_t job_row;
    uint32_t last_refr;
    volatile bool flushing;
};

namespace {

_lv_disp_t disp;
bool disp_registered;
lv_disp_buf_t setup_buf; /* the drawing buffer of lv_disp_setup() */

void add_area(lv_area_t* list, uint8_t* cnt, const lv_area_t& area) {
    for (uint8_t i = 0; i < *cnt; i++) {
        if (lv_area_is_in(&area, &list[i])) return;
    }
    if (*cnt == LV_INV_BUF_SIZE) {  // too many pieces: redraw everything
        list[0] = {0, 0, static_cast<lv_coord_t>(disp.drv.hor_res - 1),
                   static_cast<lv_coord_t>(disp.drv.ver_res - 1)};
        *cnt = 1;
        return;
    }
    list[(*cnt)++] = area;
}

// Joins overlapping areas until none overlap; each joined area keeps the place of its first part.
void join_overlapping(lv_area_t* list, uint8_t* cnt) {
    bool joined = true;
    while (joined) {
        joined = false;
        for (uint8_t i = 0; i < *cnt && !joined; i++) {
            for (uint8_t j = static_cast<uint8_t>(i + 1); j < *cnt && !joined; j++) {
                if (!lv_area_is_on(&list[i], &list[j])) continue;
                lv_area_join(&list[i], &list[i], &list[j]);
                std::memmove(&list[j], &list[j + 1], (*cnt - j - 1) * sizeof(lv_area_t));
                (*cnt)--;
                joined = true;
            }
        }
    }
}

// Renders and flushes the job's areas, in stripes of as many rows as the buffer holds, until a flush is not
// ready at once; the next call continues from there.
void run_job() {
    const lv_disp_buf_t& buf = *disp.drv.buffer;
    while (disp.job_next < disp.job_cnt && !disp.flushing) {
        const lv_area_t& area = disp.job[disp.job_next];
        const uint32_t width = static_cast<uint32_t>(lv_area_get_width(&area));
        const uint32_t rows = buf.size / width;
        lv_area_t stripe = area;
        stripe.y1 = static_cast<lv_coord_t>(area.y1 + disp.job_row);
        if (stripe.y1 + static_cast<int>(rows) - 1 < stripe.y2)
            stripe.y2 = static_cast<lv_coord_t>(stripe.y1 + rows - 1);
        gfx::render(disp.act_scr, gfx::Canvas{static_cast<lv_color_t*>(buf.buf1), stripe});
        disp.job_row = static_cast<lv_coord_t>(disp.job_row + lv_area_get_height(&stripe));
        if (stripe.y2 == area.y2) {
            disp.job_next++;
            disp.job_row = 0;
        }
        disp.flushing = true;
        disp.drv.flush_cb(&disp.drv, &stripe, static_cast<lv_color_t*>(buf.buf1));
    }
}

void refresh() {
    if (disp.job_next < disp.job_cnt) {
        run_job();  // a refresh held by a flush that was not ready
        return;
    }
    // A refresh that is due waits for the last flush to be taken; it then starts at once.
    if (lv_tick_elaps(disp.last_refr) < LV_DISP_DEF_REFR_PERIOD || disp.flushing) return;
    disp.last_refr = lv_tick_get();
    if (disp.inv_cnt == 0) return;
    std::memcpy(disp.job, disp.inv, disp.inv_cnt * sizeof(lv_area_t));
    disp.job_cnt = disp.inv_cnt;
    disp.inv_cnt = 0;
    join_overlapping(disp.job, &disp.job_cnt);
    disp.job_next = 0;
    disp.job_row = 0;
    run_job();
}

}  // namespace

namespace gfx {

void disp_reset() {
    std::memset(&disp, 0, sizeof(disp));
    disp_registered = false;
}

uint32_t disp_refresh() {
    if (disp_registered) refresh();
    const uint32_t since = lv_tick_elaps(disp.last_refr);
    return since < LV_DISP_DEF_REFR_PERIOD ? LV_DISP_DEF_REFR_PERIOD - since : 0;
}

lv_obj_t* disp_active_screen() {
    return disp_registered ? disp.act_scr : nullptr;
}

void disp_set_active_screen(lv_obj_t* scr) {
    disp.act_scr = scr;
}

lv_coord_t disp_hor_res() {
    return disp_registered ? disp.drv.hor_res : LV_HOR_RES_MAX;
}
lv_coord_t disp_ver_res() {
    return disp_registered ? disp.drv.ver_res : LV_VER_RES_MAX;
}

void disp_invalidate(const lv_area_t* area) {
    if (!disp_registered) return;
    const lv_area_t screen{0, 0, static_cast<lv_coord_t>(disp.drv.hor_res - 1),
                           static_cast<lv_coord_t>(disp.drv.ver_res - 1)};
    lv_area_t clipped;
    if (lv_area_intersect(&clipped, area, &screen)) add_area(disp.inv, &disp.inv_cnt, clipped);
}

}  // namespace gfx

void lv_disp_buf_init(lv_disp_buf_t* disp_buf, void* buf1, void* buf2, uint32_t size_in_px_cnt) {
    if (disp_buf == nullptr) return;
    disp_buf->buf1 = buf1;
    disp_buf->buf2 = buf2;
    disp_buf->size = size_in_px_cnt;
}

void lv_disp_drv_init(lv_disp_drv_t* driver) {
    if (driver == nullptr) return;
    std::memset(driver, 0, sizeof(*driver));
    driver->hor_res = LV_HOR_RES_MAX;
    driver->ver_res = LV_VER_RES_MAX;
}

lv_disp_t* lv_disp_drv_register(lv_disp_drv_t* driver) {
    if (driver == nullptr || disp_registered || driver->flush_cb == nullptr || driver->buffer == nullptr ||
        driver->buffer->buf1 == nullptr || driver->hor_res <= 0 || driver->ver_res <= 0 ||
        driver->buffer->size < static_cast<uint32_t>(driver->hor_res)) {
        return nullptr;
    }
    std::memset(&disp, 0, sizeof(disp));
    disp.drv = *driver;
    disp.last_refr = lv_tick_get();
    disp_registered = true;
    lv_obj_t* scr = lv_obj_create(nullptr, nullptr);
    if (scr == nullptr) {
        disp_registered = false;
        return nullptr;
    }
    lv_scr_load(scr);
    return &disp;
}

lv_disp_t* lv_disp_setup(lv_color_t* buf, uint32_t size_in_px_cnt, lv_coord_t hor_res, lv_coord_t ver_res,
                         lv_disp_flush_cb_t flush_cb, void* user_data) {
    if (disp_registered) return nullptr;  // the buffer descriptor belongs to the registered display
    lv_disp_buf_init(&setup_buf, buf, nullptr, size_in_px_cnt);
    lv_disp_drv_t drv;
    lv_disp_drv_init(&drv);
    drv.hor_res = hor_res;
    drv.ver_res = ver_res;
    drv.buffer = &setup_buf;
    drv.flush_cb = flush_cb;
    drv.user_data = user_data;
    return lv_disp_drv_register(&drv);
}

lv_disp_t* lv_disp_get_default(void) {
    return disp_registered ? &disp : nullptr;
}
lv_coord_t lv_disp_get_hor_res(lv_disp_t* d) {
    return d != nullptr ? d->drv.hor_res : 0;
}
lv_coord_t lv_disp_get_ver_res(lv_disp_t* d) {
    return d != nullptr ? d->drv.ver_res : 0;
}

void lv_disp_flush_ready(lv_disp_drv_t* disp_drv) {
    if (disp_drv != nullptr) disp.flushing = false;
}

lv_obj_t* lv_scr_act(void) {
    return gfx::disp_active_screen();
}

void lv_scr_load(lv_obj_t* scr) {
    if (scr == nullptr || scr->parent != nullptr || !disp_registered) return;
    disp.act_scr = scr;
    lv_obj_invalidate(scr);
}
