// Refresh: which areas reach the flush driver, when, and how often.
#include "gfx_fixture.h"

namespace gfx_test {
namespace {

// Starts each test one full period after the display was set up, with an empty flush record, so
// the recorded areas come from the test's own changes. The base class is built first, then model_,
// then the constructor body, which is why model_ can already use the library.
class Refresh : public GfxTest {
  protected:
    Refresh() {
        run_ms(LV_DISP_DEF_REFR_PERIOD);  // the new screen's first full refresh
        display.flushes.clear();
    }
    // An object of the plain colour style created at (x, y) with size w x h: a copy of a model shaped on a
    // screen that is not shown, so that only the new object's own area is redrawn.
    lv_obj_t* box(lv_coord_t x, lv_coord_t y, lv_coord_t w, lv_coord_t h, lv_obj_t* parent = nullptr) {
        // The new object takes over position and size from the model. Creating it first and moving
        // it afterwards would also mark the place it started from. Positions count from the
        // parent, so box(10, 10, ...) in a parent at (50, 50) appears at (60, 60).
        lv_obj_set_size(model_, w, h);
        lv_obj_set_pos(model_, x, y);
        return lv_obj_create(parent != nullptr ? parent : lv_scr_act(), model_);
    }
    // The inner call has no parent and so makes a separate screen. That screen is never loaded, so
    // reshaping the model causes no flush.
    lv_obj_t* model_ = lv_obj_create(lv_obj_create(nullptr, nullptr), nullptr);
    // Keeps the order of the flushes and drops ticks and pixels, so a test can compare the whole
    // sequence at once. Area corners are inclusive.
    std::vector<lv_area_t> areas() const {
        std::vector<lv_area_t> out;
        for (const Flush& f : display.flushes) out.push_back(f.area);
        return out;
    }
};

TEST_F(Refresh, FirstRefreshOfANewDisplayCoversTheWholeScreen) {
    // Starts the library again without the fixture's display, so that the new one goes through its
    // very first refresh.
    lv_init();
    MemoryDisplay fresh;
    run_ms(LV_DISP_DEF_REFR_PERIOD - 1);
    EXPECT_TRUE(fresh.flushes.empty());
    run_ms(1);
    ASSERT_EQ(fresh.flushes.size(), 1u);
    EXPECT_EQ(fresh.flushes[0].area, (lv_area_t{0, 0, kWidth - 1, kHeight - 1}));
    EXPECT_EQ(fresh.pixel(kWidth - 1, kHeight - 1), lv_style_scr.body.main_color.full);
}

TEST_F(Refresh, NothingChangedNothingFlushed) {
    // Ten periods pass, so a refresh that redraws without need would show up here.
    run_ms(10 * LV_DISP_DEF_REFR_PERIOD);
    EXPECT_TRUE(display.flushes.empty());
}

TEST_F(Refresh, AChangeReachesThePanelAtTheNextPeriodNotEarlier) {
    // Puts the change in the middle of a period. After the next run exactly one tick is missing,
    // which separates waiting for the period from drawing at once.
    run_ms(7);
    box(10, 20, 30, 40);
    run_ms(LV_DISP_DEF_REFR_PERIOD - 7 - 1);
    EXPECT_TRUE(display.flushes.empty());
    run_ms(1);
    ASSERT_EQ(areas(), (std::vector<lv_area_t>{{10, 20, 39, 59}}));
    // The fixture's constructor used up the first period, so this refresh falls at the end of the
    // second.
    EXPECT_EQ(display.flushes[0].tick, 2u * LV_DISP_DEF_REFR_PERIOD);
    EXPECT_EQ(display.pixel(10, 20), lv_style_plain_color.body.main_color.full);
    run_ms(3 * LV_DISP_DEF_REFR_PERIOD);
    EXPECT_EQ(display.flushes.size(), 1u);
}

TEST_F(Refresh, SeparateAreasFlushOnceEachInOrderAndOverlappingOnesJoin) {
    box(200, 100, 10, 10);
    box(0, 0, 20, 20);
    box(10, 10, 20, 20);  // overlaps the second
    box(100, 200, 5, 5);
    run_ms(LV_DISP_DEF_REFR_PERIOD);
    // The boxes at 0 to 19 and 10 to 29 become one area from 0 to 29, which keeps the place of the
    // earlier one in the order. It holds 900 pixels although the boxes cover 700: the corners
    // between them are redrawn too.
    EXPECT_EQ(areas(), (std::vector<lv_area_t>{{200, 100, 209, 109}, {0, 0, 29, 29}, {100, 200, 104, 204}}));
}

TEST_F(Refresh, MovingAnObjectRedrawsWhereItWasAndWhereItIs) {
    lv_obj_t* obj = box(0, 0, 10, 10);
    run_ms(LV_DISP_DEF_REFR_PERIOD);
    display.flushes.clear();
    lv_obj_align(obj, nullptr, LV_ALIGN_IN_BOTTOM_RIGHT, 0, 0);
    run_ms(LV_DISP_DEF_REFR_PERIOD);
    // The old place comes first, then the new one, whose corner is 320 - 10 = 310 and 240 - 10 =
    // 230.
    EXPECT_EQ(areas(), (std::vector<lv_area_t>{{0, 0, 9, 9}, {310, 230, 319, 239}}));
    EXPECT_EQ(display.pixel(0, 0), lv_style_scr.body.main_color.full);
    EXPECT_EQ(display.pixel(319, 239), lv_style_plain_color.body.main_color.full);
}

TEST_F(Refresh, DeletingAParentClearsItsChildren) {
    lv_obj_t* parent = box(50, 50, 100, 80);
    lv_obj_t* child = box(10, 10, 20, 20, parent);
    lv_obj_t* label = lv_label_create(parent, nullptr);
    lv_obj_set_pos(label, 40, 40);
    ASSERT_NE(child, nullptr);
    run_ms(LV_DISP_DEF_REFR_PERIOD);
    display.flushes.clear();
    lv_obj_del(parent);
    run_ms(LV_DISP_DEF_REFR_PERIOD);
    // The children lie inside the parent, so their areas add nothing to the parent's single flush,
    // columns 50 to 149 and rows 50 to 129.
    EXPECT_EQ(areas(), (std::vector<lv_area_t>{{50, 50, 149, 129}}));
    for (int y = 50; y < 130; y++) {
        for (int x = 50; x < 150; x++) ASSERT_EQ(display.pixel(x, y), lv_style_scr.body.main_color.full);
    }
}

TEST_F(Refresh, APendingFlushHoldsTheNextArea) {
    box(0, 0, 10, 10);
    box(100, 100, 10, 10);
    // From here on the display does not report its flushes as finished; the test does so itself
    // through the driver kept in display.pending.
    display.ready_at_once = false;
    run_ms(LV_DISP_DEF_REFR_PERIOD + 50);
    ASSERT_EQ(areas(), (std::vector<lv_area_t>{{0, 0, 9, 9}}));
    lv_disp_flush_ready(display.pending);
    run_ms(1);
    EXPECT_EQ(areas(), (std::vector<lv_area_t>{{0, 0, 9, 9}, {100, 100, 109, 109}}));

    // A refresh that falls due while the last flush is pending starts as soon as that flush is taken.
    box(200, 200, 5, 5);
    // The flush of the second area is still unfinished, so two whole periods pass without a third
    // flush.
    run_ms(2 * LV_DISP_DEF_REFR_PERIOD);
    ASSERT_EQ(display.flushes.size(), 2u);
    const uint32_t ready_at = lv_tick_get();
    lv_disp_flush_ready(display.pending);
    run_ms(1);
    ASSERT_EQ(display.flushes.size(), 3u);
    EXPECT_EQ(display.flushes[2].area, (lv_area_t{200, 200, 204, 204}));
    // One tick after the release, not at the next multiple of the period: the overdue refresh does
    // not wait for another round.
    EXPECT_EQ(display.flushes[2].tick, ready_at + 1);
}

TEST_F(Refresh, AScreenNotShownFlushesNothingUntilItIsLoaded) {
    lv_obj_t* other = lv_obj_create(nullptr, nullptr);
    lv_obj_t* label = lv_label_create(other, nullptr);
    lv_label_set_style(label, LV_LABEL_STYLE_MAIN, &lv_style_plain_color);
    // Makes the label fill its rectangle with the style's body colour; the last check reads that
    // colour at the label's corner.
    lv_label_set_body_draw(label, true);
    lv_obj_set_pos(label, 100, 100);
    run_ms(3 * LV_DISP_DEF_REFR_PERIOD);
    EXPECT_TRUE(display.flushes.empty());
    lv_scr_load(other);
    EXPECT_EQ(lv_scr_act(), other);
    run_ms(LV_DISP_DEF_REFR_PERIOD);
    // Loading redraws the whole screen as one area, whatever changed on it while it was hidden.
    EXPECT_EQ(areas(), (std::vector<lv_area_t>{{0, 0, kWidth - 1, kHeight - 1}}));
    EXPECT_EQ(display.pixel(100, 100), lv_style_plain_color.body.main_color.full) << "the label's body";
}

TEST_F(Refresh, OnePixelInTheLastCornerIsOneRowOfOnePixel) {
    box(319, 239, 1, 1);
    run_ms(LV_DISP_DEF_REFR_PERIOD);
    // Both corners are the same pixel because the ends are inclusive; treating them as exclusive
    // would leave this area empty.
    EXPECT_EQ(areas(), (std::vector<lv_area_t>{{319, 239, 319, 239}}));
}

TEST_F(Refresh, AreasOutsideTheScreenAreClipped) {
    box(-10, -10, 20, 20);
    box(400, 10, 20, 20);  // wholly outside: nothing
    run_ms(LV_DISP_DEF_REFR_PERIOD);
    // The first box spans -10 to 9 and loses its negative part. The second disappears altogether
    // instead of reaching the driver as an empty area.
    EXPECT_EQ(areas(), (std::vector<lv_area_t>{{0, 0, 9, 9}}));
}

TEST_F(Refresh, ReportedStyleChangeRedrawsOnlyItsUsers) {
    static lv_style_t style;
    lv_style_copy(&style, &lv_style_plain);
    lv_obj_t* user = box(0, 0, 10, 10);
    lv_obj_set_style(user, &style);
    // It has no style of its own, so a report on the parent's style concerns it as well; it must
    // not add an area of its own to the result.
    lv_obj_t* inherits = lv_img_create(user, nullptr);  // takes its parent's style
    ASSERT_NE(inherits, nullptr);
    box(100, 0, 10, 10);  // another style
    run_ms(LV_DISP_DEF_REFR_PERIOD);
    display.flushes.clear();
    style.body.main_color = lv_color_hex(0x00FF00);
    // Equal main and gradient colours give a flat body, so the pixel checked below has the same
    // colour in whichever row it lies.
    style.body.grad_color = lv_color_hex(0x00FF00);
    lv_obj_report_style_mod(&style);
    run_ms(LV_DISP_DEF_REFR_PERIOD);
    EXPECT_EQ(areas(), (std::vector<lv_area_t>{{0, 0, 9, 9}}));
    // Full green fills the six middle bits of a 16-bit pixel: 0x3F << 5 = 0x07E0.
    EXPECT_EQ(display.pixel(5, 5), 0x07E0);
}

TEST_F(Refresh, ASmallBufferFlushesAnAreaInStripesOfWholeRows) {
    lv_init();
    // Room for 16 rows and 5 pixels more. The surplus is not enough for a row and stays unused, so
    // 240 / 16 = 15 stripes come out, the last covering rows 224 to 239.
    MemoryDisplay small(kWidth * 16 + 5);
    run_ms(LV_DISP_DEF_REFR_PERIOD);
    ASSERT_EQ(small.flushes.size(), 15u);  // 240 rows of 320 in stripes of 16 rows
    for (size_t i = 0; i < small.flushes.size(); i++) {
        EXPECT_EQ(small.flushes[i].area, (lv_area_t{0, static_cast<lv_coord_t>(16 * i), kWidth - 1,
                                                    static_cast<lv_coord_t>(16 * i + 15)}));
    }
}

TEST_F(Refresh, ManyScatteredChangesBecomeOneFullScreenRefresh) {
    // The boxes are 2 x 2 and lie 9 and 7 pixels apart, so none can be joined with its neighbour,
    // and their number is one above LV_INV_BUF_SIZE.
    for (int i = 0; i < LV_INV_BUF_SIZE + 1; i++)
        box(static_cast<lv_coord_t>(9 * i), static_cast<lv_coord_t>(7 * i), 2, 2);
    run_ms(LV_DISP_DEF_REFR_PERIOD);
    EXPECT_EQ(areas(), (std::vector<lv_area_t>{{0, 0, kWidth - 1, kHeight - 1}}));
}

// At namespace scope because count_read is handed over as a plain function pointer and cannot
// capture anything. The test sets it to zero after registering the driver, so that only reads from
// its own run count.
int reads;
bool count_read(lv_indev_drv_t*, lv_indev_data_t*) {
    reads++;
    return false;
}

TEST_F(Refresh, InputIsReadEveryReadPeriodAndMovesNothing) {
    lv_indev_drv_t drv;
    lv_indev_drv_init(&drv);
    drv.type = LV_INDEV_TYPE_KEYPAD;
    drv.read_cb = count_read;
    ASSERT_NE(lv_indev_drv_register(&drv), nullptr);
    reads = 0;
    run_ms(10 * LV_INDEV_DEF_READ_PERIOD);
    EXPECT_EQ(reads, 10);
    EXPECT_TRUE(display.flushes.empty());
}

TEST_F(Refresh, TheTickCountsWithoutTheHandlerAndTheHandlerCatchesUp) {
    box(0, 0, 5, 5);
    // Ticks alone move the clock and draw nothing. The single handler call that follows makes up
    // for the missed periods with one refresh, not one for each period.
    for (int i = 0; i < 1000; i++) lv_tick_inc(1);  // the graphics task is not running
    EXPECT_TRUE(display.flushes.empty());
    lv_task_handler();
    EXPECT_EQ(areas(), (std::vector<lv_area_t>{{0, 0, 4, 4}}));
}

}  // namespace
}  // namespace gfx_test
