// The library's heap: the display's worst case fits, exhaustion is harmless, churn does not fragment it.
#include <cstring>
#include <random>

#include "gfx_fixture.h"

namespace gfx_test {
namespace {

class Heap : public GfxTest {
  protected:
    static lv_mem_monitor_t monitor() {
        lv_mem_monitor_t mon;
        lv_mem_monitor(&mon);
        return mon;
    }
};

TEST_F(Heap, TheModeScreenWithSeventyTwoLampsFits) {
    // The worst case of the display: the mode screen (background, icon, five labels) and 72 lamp pictures,
    // the four all-lamp flashes of the power-on extension with a redraw request pending.
    lv_obj_t* win = build_mode_screen(0x3FFFF, 4);
    EXPECT_EQ(lv_obj_count_children(win), 2u + 5u + 72u);
    for (lv_obj_t* c = lv_obj_get_child(win, nullptr); c != nullptr; c = lv_obj_get_child(win, c)) {
        ASSERT_NE(c, nullptr);
    }
    const lv_mem_monitor_t mon = monitor();
    EXPECT_EQ(mon.total_size, LV_MEM_SIZE);
    EXPECT_LE(mon.max_used, LV_MEM_SIZE);
    EXPECT_GE(mon.max_used, mon.used_size);
    EXPECT_GT(mon.free_biggest_size, 1024u) << "room to spare";
    std::printf("mode screen with 72 lamps: %u of %u heap bytes used, peak %u\n", unsigned(mon.used_size),
                unsigned(mon.total_size), unsigned(mon.max_used));
    // Deleting the window gives everything back.
    lv_obj_del(win);
    EXPECT_EQ(monitor().used_cnt, 1u);  // the screen
}

TEST_F(Heap, RebuildingTheModeScreenOverAndOverNeedsNoMoreThanTheFirstTime) {
    // The display cycle: the window with everything on it deleted, then built anew, with lamps deleted and
    // created in between.
    uint32_t first_peak = 0;
    for (int cycle = 0; cycle < 200; cycle++) {
        lv_obj_t* win = build_mode_screen(0x3FFFF, 1 + cycle % 4);
        ASSERT_NE(win, nullptr);
        for (int i = 0; i < 9; i++) lv_obj_del(lv_obj_get_child(win, nullptr));  // the newest lamps go out
        build_mode_screen(0x00FF0, 1);  // and a second window while the first still stands
        ASSERT_EQ(lv_obj_count_children(lv_scr_act()), 2u);
        if (cycle == 3) first_peak = monitor().max_used;
        lv_obj_clean(lv_scr_act());
    }
    const lv_mem_monitor_t mon = monitor();
    EXPECT_EQ(mon.max_used, first_peak);
    EXPECT_EQ(mon.used_cnt, 1u);
    EXPECT_EQ(mon.free_cnt, 1u);
}

TEST_F(Heap, ExhaustionGivesNullAndEveryCallStaysSafe) {
    const uint32_t screen_only = monitor().used_size;
    std::vector<lv_obj_t*> labels;
    for (;;) {
        lv_obj_t* label = lv_label_create(lv_scr_act(), nullptr);
        if (label == nullptr) break;
        lv_label_set_text(label, "a label text of some length");
        labels.push_back(label);
        ASSERT_LT(labels.size(), size_t{LV_MEM_SIZE});
    }
    EXPECT_GT(labels.size(), 50u);
    EXPECT_EQ(lv_obj_create(lv_scr_act(), nullptr), nullptr);
    EXPECT_EQ(lv_img_create(lv_scr_act(), nullptr), nullptr);
    EXPECT_EQ(lv_cont_create(lv_scr_act(), nullptr), nullptr);
    EXPECT_EQ(lv_mem_alloc(LV_MEM_SIZE), nullptr);

    // A text that does not fit leaves the old one.
    const std::string long_text(LV_MEM_SIZE / 2, 'x');
    lv_label_set_text(labels.back(), long_text.c_str());
    EXPECT_STREQ(lv_label_get_text(labels.back()), "a label text of some length");

    // Every call with the NULL a failed creation gave.
    lv_obj_t* none = nullptr;
    lv_obj_del(none);
    lv_obj_clean(none);
    lv_obj_set_size(none, 10, 10);
    lv_obj_set_pos(none, 1, 1);
    lv_obj_align(none, nullptr, LV_ALIGN_CENTER, 0, 0);
    lv_obj_set_style(none, &lv_style_plain);
    lv_obj_invalidate(none);
    lv_cont_set_layout(none, LV_LAYOUT_OFF);
    lv_cont_set_style(none, LV_CONT_STYLE_MAIN, &lv_style_plain);
    lv_img_set_src(none, &test_lamp_vertical);
    lv_img_set_style(none, LV_IMG_STYLE_MAIN, &lv_style_plain);
    lv_label_set_text(none, "text");
    lv_label_set_recolor(none, true);
    lv_label_set_style(none, LV_LABEL_STYLE_MAIN, &lv_style_plain);
    lv_label_set_body_draw(none, true);
    EXPECT_EQ(lv_obj_get_width(none), 0);
    EXPECT_EQ(lv_obj_get_height(none), 0);
    EXPECT_EQ(lv_obj_get_parent(none), nullptr);
    EXPECT_EQ(lv_obj_get_child(none, nullptr), nullptr);
    EXPECT_STREQ(lv_label_get_text(none), "");
    EXPECT_EQ(lv_img_create(none, nullptr), nullptr) << "a new screen does not fit either";
    lv_style_copy(nullptr, &lv_style_plain);
    lv_style_t unchanged = lv_style_plain;
    lv_style_copy(&unchanged, nullptr);
    lv_mem_free(none);
    lv_mem_monitor(nullptr);
    lv_disp_flush_ready(nullptr);
    lv_obj_align(labels[0], none, LV_ALIGN_IN_TOP_LEFT, 3, 4);  // base NULL: the parent
    EXPECT_EQ(lv_obj_get_x(labels[0]), 3);

    // The heap still works: the refresh draws, and deleting makes room again.
    run_ms(LV_DISP_DEF_REFR_PERIOD);
    EXPECT_FALSE(display.flushes.empty());
    for (lv_obj_t* label : labels) lv_obj_del(label);
    EXPECT_EQ(monitor().used_size, screen_only);
    EXPECT_EQ(monitor().free_cnt, 1u);
    EXPECT_NE(lv_label_create(lv_scr_act(), nullptr), nullptr);
}

TEST_F(Heap, FreeingWhatIsNotALiveBlockIsIgnored) {
    void* a = lv_mem_alloc(40);
    void* b = lv_mem_alloc(40);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const lv_mem_monitor_t before = monitor();
    int outside = 0;
    lv_mem_free(&outside);
    lv_mem_free(static_cast<char*>(a) + 4);
    EXPECT_EQ(monitor().used_size, before.used_size);
    lv_mem_free(a);
    lv_mem_free(a);  // twice
    EXPECT_EQ(monitor().used_cnt, before.used_cnt - 1);
    void* c = lv_mem_alloc(40);
    EXPECT_EQ(c, a) << "first fit takes the freed block again";
}

TEST_F(Heap, ReallocKeepsTheContents) {
    auto* p = static_cast<char*>(lv_mem_alloc(8));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "1234567", 8);
    void* blocker = lv_mem_alloc(8);  // forces a move when growing
    ASSERT_NE(blocker, nullptr);
    auto* q = static_cast<char*>(lv_mem_realloc(p, 200));
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q, "1234567");
    EXPECT_EQ(lv_mem_realloc(q, LV_MEM_SIZE), nullptr);
    EXPECT_STREQ(q, "1234567") << "a failed realloc keeps the block";
}

TEST_F(Heap, LongCreateDeleteChurnNeverFails) {
    // The display task's pattern many times over: windows with labels of varying texts and lamp pictures,
    // lamps deleted in between, windows torn down and rebuilt.
    std::mt19937 random(12345);
    lv_obj_t* win = nullptr;
    std::vector<lv_obj_t*> lamps;
    std::string text;
    for (int round = 0; round < 3000; round++) {
        if (win == nullptr || random() % 8 == 0) {
            lv_obj_del(win);
            lamps.clear();
            win = lv_obj_create(lv_scr_act(), nullptr);
            ASSERT_NE(win, nullptr) << "round " << round;
            for (int l = 0; l < 5; l++) {
                text.assign(1 + random() % 44, 'a' + static_cast<char>(l));
                lv_obj_t* label = lv_label_create(win, nullptr);
                ASSERT_NE(label, nullptr) << "round " << round;
                lv_label_set_text(label, text.c_str());
                ASSERT_EQ(lv_label_get_text(label), text) << "round " << round;
            }
        }
        if (!lamps.empty() && random() % 2 == 0) {
            const size_t k = random() % lamps.size();
            lv_obj_del(lamps[k]);
            lamps.erase(lamps.begin() + static_cast<long>(k));
        } else if (lamps.size() < 72) {
            lv_obj_t* lamp = lv_img_create(win, nullptr);
            ASSERT_NE(lamp, nullptr) << "round " << round;
            lv_img_set_src(lamp, &test_lamp_horizontal);
            lamps.push_back(lamp);
        }
    }
    lv_obj_del(win);
    const lv_mem_monitor_t mon = monitor();
    EXPECT_EQ(mon.used_cnt, 1u);
    EXPECT_EQ(mon.free_cnt, 1u) << "all free space merged again";
    EXPECT_EQ(mon.frag_pct, 0);
}

}  // namespace
}  // namespace gfx_test
