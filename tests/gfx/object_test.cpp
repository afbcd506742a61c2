// The object API: the tree, positions by alignment, sizes of pictures and labels, texts.
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "gfx_fixture.h"

namespace gfx_test {
namespace {

// Adds no state of its own. GoogleTest builds a new fixture object for each TEST_F, so a test can
// leave objects, styles or a theme behind on its screen without cleaning up.
class Objects : public GfxTest {};

// The corners are listed without an offset; the test shifts each by the same (3, -2) before
// comparing, so the table can be checked by hand from the two sizes alone.
struct AlignCase {
    lv_align_t align;
    lv_coord_t x, y;  // expected top-left of a 20 x 10 object against a 100 x 50 base at (50, 40)
};

// An inner middle is the base's corner plus half the spare room: for CENTER, 50 + (100 - 20) / 2 =
// 90 and 40 + (50 - 10) / 2 = 60. An outer value puts the object beyond an edge: OUT_RIGHT_BOTTOM
// gives 50 + 100 = 150, and 40 + 50 - 10 = 80 because the lower edges line up.
const AlignCase kAligns[] = {
    {LV_ALIGN_CENTER, 90, 60},
    {LV_ALIGN_IN_TOP_LEFT, 50, 40},
    {LV_ALIGN_IN_TOP_MID, 90, 40},
    {LV_ALIGN_IN_TOP_RIGHT, 130, 40},
    {LV_ALIGN_IN_BOTTOM_LEFT, 50, 80},
    {LV_ALIGN_IN_BOTTOM_MID, 90, 80},
    {LV_ALIGN_IN_BOTTOM_RIGHT, 130, 80},
    {LV_ALIGN_IN_LEFT_MID, 50, 60},
    {LV_ALIGN_IN_RIGHT_MID, 130, 60},
    {LV_ALIGN_OUT_TOP_LEFT, 50, 30},
    {LV_ALIGN_OUT_TOP_MID, 90, 30},
    {LV_ALIGN_OUT_TOP_RIGHT, 130, 30},
    {LV_ALIGN_OUT_BOTTOM_LEFT, 50, 90},
    {LV_ALIGN_OUT_BOTTOM_MID, 90, 90},
    {LV_ALIGN_OUT_BOTTOM_RIGHT, 130, 90},
    {LV_ALIGN_OUT_LEFT_TOP, 30, 40},
    {LV_ALIGN_OUT_LEFT_MID, 30, 60},
    {LV_ALIGN_OUT_LEFT_BOTTOM, 30, 80},
    {LV_ALIGN_OUT_RIGHT_TOP, 150, 40},
    {LV_ALIGN_OUT_RIGHT_MID, 150, 60},
    {LV_ALIGN_OUT_RIGHT_BOTTOM, 150, 80},
};

// One object goes through the whole table without being reset, so a case also fails if its result
// depends on where the previous case left the object.
TEST_F(Objects, AlignmentPlacesAnObjectAgainstItsBase) {
    lv_obj_t* parent = lv_obj_create(lv_scr_act(), nullptr);
    // A parent away from the origin makes screen and parent coordinates differ, so that mixing
    // them up cannot go unnoticed.
    lv_obj_set_pos(parent, 5, 7);
    lv_obj_set_size(parent, 300, 200);
    lv_obj_t* base = lv_obj_create(parent, nullptr);
    lv_obj_set_size(base, 100, 50);
    lv_obj_set_pos(base, 45, 33);  // (50, 40) on the screen
    lv_obj_t* obj = lv_obj_create(parent, nullptr);
    lv_obj_set_size(obj, 20, 10);
    for (const AlignCase& c : kAligns) {
        // The two offsets differ in size and sign, which exposes swapped axes or a dropped sign.
        lv_obj_align(obj, base, c.align, 3, -2);
        lv_area_t at;
        lv_obj_get_coords(obj, &at);
        EXPECT_EQ(at.x1, c.x + 3) << "align " << int(c.align);
        EXPECT_EQ(at.y1, c.y - 2) << "align " << int(c.align);
        // lv_obj_get_x counts from the parent's left edge at 5. For CENTER the screen position is
        // 90 + 3 = 93 and the relative one 88.
        EXPECT_EQ(lv_obj_get_x(obj), c.x + 3 - 5) << "relative to the parent, align " << int(c.align);
    }
}

TEST_F(Objects, ChildrenMoveWithTheirParent) {
    lv_obj_t* parent = lv_obj_create(lv_scr_act(), nullptr);
    lv_obj_t* child = lv_img_create(parent, nullptr);
    // The child is placed before its parent moves, so the final (110, 70) is reached only if
    // moving the parent shifts children that already have a position: 100 + 10 and 50 + 20.
    lv_obj_align(child, nullptr, LV_ALIGN_IN_TOP_LEFT, 10, 20);
    lv_obj_align(parent, nullptr, LV_ALIGN_IN_TOP_LEFT, 100, 50);
    lv_area_t at;
    lv_obj_get_coords(child, &at);
    EXPECT_EQ(at.x1, 110);
    EXPECT_EQ(at.y1, 70);
}

TEST_F(Objects, DeletingAnObjectDeletesItsChildrenAndGivesBackTheirMemory) {
    lv_mem_monitor_t before;
    // Measured after the fixture has made its screen, so the difference at the end covers just the
    // objects this test creates.
    lv_mem_monitor(&before);
    lv_obj_t* win = lv_obj_create(lv_scr_act(), nullptr);
    lv_obj_t* inner = lv_cont_create(win, nullptr);
    lv_label_create(inner, nullptr);
    lv_img_create(win, nullptr);
    // Counts direct children: the container and the image. The label sits one level deeper, in the
    // container, and is not included.
    EXPECT_EQ(lv_obj_count_children(win), 2u);
    EXPECT_EQ(lv_obj_get_screen(inner), lv_scr_act());
    lv_obj_del(win);
    lv_mem_monitor_t after;
    lv_mem_monitor(&after);
    // The sizes match again only if the label was freed as well, which takes a deletion that goes
    // down through the container and not just one level.
    EXPECT_EQ(after.used_size, before.used_size);
    EXPECT_EQ(lv_obj_count_children(lv_scr_act()), 0u);
}

TEST_F(Objects, ChildrenAreListedNewestFirst) {
    lv_obj_t* a = lv_obj_create(lv_scr_act(), nullptr);
    lv_obj_t* b = lv_obj_create(lv_scr_act(), nullptr);
    lv_obj_t* c = lv_obj_create(lv_scr_act(), nullptr);
    // A null second argument starts the walk at the newest child; passing a child gives the next
    // older one, and null comes back after the oldest. The walk in RandomUseWithOddValuesStaysSafe
    // relies on this same protocol.
    EXPECT_EQ(lv_obj_get_child(lv_scr_act(), nullptr), c);
    EXPECT_EQ(lv_obj_get_child(lv_scr_act(), c), b);
    EXPECT_EQ(lv_obj_get_child(lv_scr_act(), b), a);
    EXPECT_EQ(lv_obj_get_child(lv_scr_act(), a), nullptr);
}

TEST_F(Objects, ThePictureGivesAnImageItsSize) {
    lv_obj_t* img = lv_img_create(lv_scr_act(), nullptr);
    EXPECT_EQ(lv_obj_get_width(img), 0);
    lv_img_set_src(img, &test_lamp_lower_left);
    EXPECT_EQ(lv_obj_get_width(img), 30);
    EXPECT_EQ(lv_obj_get_height(img), 24);
    EXPECT_EQ(lv_img_get_src(img), &test_lamp_lower_left);
    // Creating from an existing image takes over its source and, with it, the size, without
    // another lv_img_set_src.
    lv_obj_t* copy = lv_img_create(lv_scr_act(), img);
    EXPECT_EQ(lv_img_get_src(copy), &test_lamp_lower_left);
    EXPECT_EQ(lv_obj_get_width(copy), 30);
}

TEST_F(Objects, ASourceThatCannotBeDrawnLeavesTheImageEmpty) {
    static const uint8_t two_pixels[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    // Two by two pixels at two bytes each need 8 bytes, but the descriptor declares a data size of
    // 4, so drawing it would read past the array.
    static const lv_img_dsc_t short_data = {{LV_IMG_CF_TRUE_COLOR, 0, 0, 2, 2}, 4, two_pixels};
    static const lv_img_dsc_t raw = {{LV_IMG_CF_RAW, 0, 0, 1, 1}, 4, two_pixels};
    // One entry for each kind of refusal: too little data, an undrawable colour format, a symbol
    // text, a file name and no source at all.
    const void* sources[] = {&short_data, &raw, LV_SYMBOL_CHARGE, "picture.bin", nullptr};
    lv_obj_t* img = lv_img_create(lv_scr_act(), nullptr);
    for (const void* src : sources) {
        // A good picture goes in first, so that the zero size checked below must come from the
        // refused source and is not left over from the previous round. The ASSERT stops the test
        // if that starting point is missing.
        lv_img_set_src(img, &test_lamp_vertical);
        ASSERT_EQ(lv_obj_get_width(img), 10);
        lv_img_set_src(img, src);
        EXPECT_EQ(lv_obj_get_width(img), 0);
        EXPECT_EQ(lv_obj_get_height(img), 0);
    }
    // At this point the image holds the last entry, the null source, and drawing it must leave the
    // screen's own colour in place.
    render_all();
    EXPECT_EQ(display.pixel(0, 0), lv_style_scr.body.main_color.full);
}

TEST_F(Objects, AnImageLargerThanItsPictureShowsThePictureOnceOverItsParent) {
    lv_obj_t* parent = lv_obj_create(lv_scr_act(), nullptr);  // plain colour: blue
    lv_obj_set_size(parent, 100, 100);
    lv_obj_set_pos(parent, 10, 10);
    lv_obj_t* img = lv_img_create(parent, nullptr);
    lv_img_set_src(img, &test_lamp_horizontal);  // 22 x 10
    // Must follow lv_img_set_src, which gives the image the picture's size of 22 x 10 and would
    // undo a larger size set earlier.
    lv_obj_set_size(img, 100, 100);
    const uint16_t blue = lv_style_plain_color.body.main_color.full;
    for (int pass = 0; pass < 2; pass++) {  // the whole screen, then only the image's area
        if (pass == 0) render_all();
        lv_obj_invalidate(img);
        run_ms(LV_DISP_DEF_REFR_PERIOD);
        // With the image at the parent's corner (10, 10), the picture covers columns 10 to 31 and
        // rows 10 to 19. Pixels (32, 10) and (10, 20) are the first ones beyond it, where a
        // repeated picture would start again.
        EXPECT_NE(display.pixel(10, 10), blue);
        EXPECT_NE(display.pixel(31, 19), blue);
        EXPECT_EQ(display.pixel(32, 10), blue);
        EXPECT_EQ(display.pixel(10, 20), blue);
        EXPECT_EQ(display.pixel(109, 109), blue);
    }
}

TEST_F(Objects, TheScreenHasTheDisplaySizeAndObjectsTakeTheParentsSize) {
    EXPECT_EQ(lv_obj_get_width(lv_scr_act()), kWidth);
    EXPECT_EQ(lv_obj_get_height(lv_scr_act()), kHeight);
    lv_obj_t* win = lv_obj_create(lv_scr_act(), nullptr);
    lv_obj_set_size(win, lv_obj_get_width(lv_scr_act()), lv_obj_get_height(lv_scr_act()));
    EXPECT_EQ(lv_obj_get_width(win), 320);
    EXPECT_EQ(lv_obj_get_height(win), 240);
}

// Width of a text in a font, letter by letter.
int advance(const lv_font_t* font, const char* text) {
    int w = 0;
    // Adds up the advance widths alone, so it matches a label whose style has no letter spacing.
    // The glyph is dereferenced unchecked: pass single-byte characters the font holds, and no line
    // breaks. The cast keeps a byte of 0x80 or more from turning negative.
    for (; *text != '\0'; text++) w += lv_font_get_glyph_dsc(font, static_cast<uint8_t>(*text))->adv_w;
    return w;
}

TEST_F(Objects, ALabelIsAsLargeAsItsTextWithoutColourCommands) {
    // The label refers to the style instead of copying it, which is what lets the changes further
    // down reach it; static storage keeps it alive after the test body returns.
    static lv_style_t style;
    lv_style_copy(&style, &lv_style_plain_color);
    style.text.font = &lv_font_roboto_22;
    lv_obj_t* label = lv_label_create(lv_scr_act(), nullptr);
    lv_label_set_style(label, LV_LABEL_STYLE_MAIN, &style);
    lv_label_set_recolor(label, true);
    lv_label_set_text(label, "#EFEFF0 MODE ##00DDC6 12 ##EFEFF0 : #");
    // A command is the #, six digits and one space, and none of that takes up width, nor does the
    // closing #. What remains is "MODE ", "12 " and ": ", with their trailing spaces counted.
    EXPECT_EQ(lv_obj_get_width(label), advance(&lv_font_roboto_22, "MODE 12 : "));
    EXPECT_EQ(lv_obj_get_height(label), lv_font_roboto_22.line_height);

    lv_label_set_text(label, "#EFEFF0 Single flash Alt. \nLeft&Right Half.#");
    // The widest line sets the width. The colour command stays open across the line break and
    // closes at the end of the second line.
    EXPECT_EQ(lv_obj_get_width(label), std::max(advance(&lv_font_roboto_22, "Single flash Alt. "),
                                                advance(&lv_font_roboto_22, "Left&Right Half.")));
    EXPECT_EQ(lv_obj_get_height(label), 2 * lv_font_roboto_22.line_height);

    lv_label_set_recolor(label, false);  // the commands are text now
    // Switching recolouring off measures the present text again without a new lv_label_set_text.
    // The first line now includes its command and is the longer of the two.
    EXPECT_EQ(lv_obj_get_width(label), advance(&lv_font_roboto_22, "#EFEFF0 Single flash Alt. "));

    style.text.font = &lv_font_roboto_16;
    style.text.line_space = 3;
    // Writing to the style's fields notifies nobody; this call makes the labels that use the style
    // measure themselves again.
    lv_obj_report_style_mod(&style);
    // Line space goes between lines and not after the last, so two lines add it once.
    EXPECT_EQ(lv_obj_get_height(label), 2 * lv_font_roboto_16.line_height + 3);
}

TEST_F(Objects, TheLabelKeepsItsOwnCopyOfTheText) {
    char text[16] = "first";
    lv_obj_t* label = lv_label_create(lv_scr_act(), nullptr);
    lv_label_set_text(label, text);
    std::strcpy(text, "changed");
    EXPECT_STREQ(lv_label_get_text(label), "first");
    // The argument points into the label's own buffer, so the text has to survive until it has
    // been copied: freeing the old buffer first would read released memory.
    lv_label_set_text(label, lv_label_get_text(label));  // its own text again
    EXPECT_STREQ(lv_label_get_text(label), "first");
}

TEST_F(Objects, SymbolsAreThreeByteSequencesTheFontsHold) {
    const uint32_t symbols[] = {0xF240, 0xF241, 0xF242, 0xF243, 0xF244, 0xF0E7};
    for (const lv_font_t* font : {&lv_font_roboto_16, &lv_font_roboto_22}) {
        for (uint32_t s : symbols) EXPECT_NE(lv_font_get_glyph_dsc(font, s), nullptr) << std::hex << s;
        EXPECT_EQ(font->glyph_cnt, 95u + 6u);
        EXPECT_EQ(font->bpp, 4);
    }
    // 0xF240 splits into the bit groups 1111, 001001 and 000000, which UTF-8 stores as EF 89 80.
    // In the same way 0xF0E7 becomes EF 83 A7.
    EXPECT_STREQ(LV_SYMBOL_BATTERY_FULL, "\xEF\x89\x80");
    EXPECT_STREQ(LV_SYMBOL_CHARGE, "\xEF\x83\xA7");
    EXPECT_EQ(LV_FONT_DEFAULT, &lv_font_roboto_16);
}

TEST_F(Objects, EveryGlyphLiesWithinItsLineSoThatALabelShowsAllOfIt) {
    for (const lv_font_t* font : {&lv_font_roboto_16, &lv_font_roboto_22}) {
        // base_line is measured up from the bottom of the line, so this is the baseline's distance
        // from the top.
        const int baseline = font->line_height - font->base_line;
        for (uint16_t i = 0; i < font->glyph_cnt; i++) {
            const lv_font_glyph_dsc_t& g = font->glyphs[i];
            if (g.box_w == 0) continue;
            // ofs_y lifts the box above the baseline and a negative value lowers it. As an
            // example, with a baseline at 16 in a line of 20, a box 12 high with ofs_y -3 ends at
            // 19 and starts at 7, inside the line.
            EXPECT_GE(baseline - g.ofs_y - g.box_h, 0) << "top of U+" << std::hex << g.letter;
            EXPECT_LE(baseline - g.ofs_y, font->line_height) << "bottom of U+" << std::hex << g.letter;
            if (i > 0) {
                // Strictly ascending code points also rule out duplicates.
                EXPECT_LT(font->glyphs[i - 1].letter, g.letter) << "sorted";
            }
        }
    }
}

TEST_F(Objects, BrokenTextIsDrawnWithoutReadingPastItsEnd) {
    lv_obj_t* label = lv_label_create(lv_scr_act(), nullptr);
    lv_label_set_recolor(label, true);
    // In turn: a three-byte sequence cut after two bytes and after one, a lone # at the end, a
    // command with too few digits, one without its space, one never closed, bytes that are not
    // valid UTF-8, and line breaks alone.
    const char* texts[] = {"\xEF\x89",          "\xEF", "abc#", "#FF00", "#FF0000", "#FF0000 open",
                           "\xC0\x80#\xFF\xFE", "\n\n"};
    for (const char* t : texts) {
        lv_label_set_text(label, t);
        // Lets a refresh fall due for each text, so it is drawn and not just measured before the
        // next one replaces it.
        run_ms(LV_DISP_DEF_REFR_PERIOD);
    }
    // The last text is "\n\n": a line break at the end still opens a line, which makes three empty
    // lines.
    EXPECT_EQ(lv_obj_get_height(label), 3 * lv_font_roboto_16.line_height);
    lv_label_set_text(label, "#FF00");  // not a command: drawn as it stands
    EXPECT_EQ(lv_obj_get_width(label), advance(&lv_font_roboto_16, "#FF00"));
}

TEST_F(Objects, TheNightThemeGivesTheScreenADarkStyleFromTheHue) {
    const lv_theme_t* th = lv_theme_night_init(210, nullptr);
    lv_theme_set_current(const_cast<lv_theme_t*>(th));
    EXPECT_EQ(lv_theme_get_current(), th);
    const lv_style_t* scr = lv_obj_get_style(lv_scr_act());
    // The screen existed before the theme was set, so the theme has to reach objects already there
    // as well as those created later.
    EXPECT_EQ(scr, th->style.scr);
    const lv_color_t body = scr->body.main_color;
    EXPECT_LT(body.ch.red, 10);  // dark
    // Red and blue both have five bits in a 16-bit pixel, so the two values compare directly.
    EXPECT_GT(body.ch.blue, body.ch.red) << "hue 210 tints it blue";
    EXPECT_EQ(scr->text.font, &lv_font_roboto_16);
    EXPECT_EQ(lv_obj_get_style(lv_cont_create(lv_scr_act(), nullptr)), th->style.cont);
    EXPECT_EQ(lv_obj_get_style(lv_obj_create(lv_scr_act(), nullptr)), th->style.panel);
}

TEST_F(Objects, ASecondDisplayOrAnIncompleteDriverIsRefused) {
    lv_disp_drv_t drv;
    lv_disp_drv_init(&drv);
    EXPECT_EQ(lv_disp_drv_register(&drv), nullptr);
    // Starts the library afresh without a display, so the next refusal is down to the incomplete
    // driver alone.
    lv_init();
    EXPECT_EQ(lv_disp_drv_register(&drv), nullptr) << "no buffer, no flush";
    EXPECT_EQ(lv_scr_act(), nullptr);
    // With no display lv_scr_act() is null, and a null parent asks for a new screen, which must
    // work even then.
    EXPECT_EQ(lv_obj_create(lv_scr_act(), nullptr) != nullptr, true) << "a screen of the maximum size";
}

// Random use with odd values (far-off positions, huge sizes, random bytes as text, deletion in any order),
// rendered into a small buffer: nothing crashes and the heap stays whole.
TEST_F(Objects, RandomUseWithOddValuesStaysSafe) {
    // A fixed seed makes a failing run repeat in the same build. The compiler chooses which of two
    // coord() arguments is evaluated first, so another compiler may see other values.
    std::mt19937 random(2024);
    // The panel's edges and the first values beyond them, plus the limits of a 16-bit coordinate,
    // where adding a size would overflow.
    const lv_coord_t odd[] = {0, 1, -1, 319, 320, 239, 240, -32768, 32767, 16000, -16000};
    const auto coord = [&] {
        // The second branch gives -40 to 359. A remainder below 40 wraps around in unsigned
        // arithmetic, and the cast brings it back to a negative number.
        return random() % 2 ? odd[random() % 11] : static_cast<lv_coord_t>(random() % 400 - 40);
    };
    static lv_style_t style;
    lv_style_copy(&style, &lv_style_pretty);
    style.text.font = &lv_font_roboto_22;
    style.text.letter_space = -3;
    style.text.line_space = -30;
    // Opacity and recolouring both lie strictly between 0 and 255, so pictures in this style need
    // both kinds of mixing.
    style.image.opa = 100;
    style.image.intense = 200;
    // Mirrors the objects in the tree. The screen is never deleted, so the list is never empty and
    // the modulo below has a valid divisor.
    std::vector<lv_obj_t*> objs{lv_scr_act()};
    for (int step = 0; step < 3000; step++) {
        lv_obj_t* target = objs[random() % objs.size()];
        switch (random() % 9) {
            case 0:
                objs.push_back(lv_obj_create(target, nullptr));
                break;
            case 1:
                objs.push_back(lv_img_create(target, nullptr));
                break;
            case 2:
                objs.push_back(lv_label_create(target, nullptr));
                break;
            case 3:
                lv_obj_set_pos(target, coord(), coord());
                break;
            case 4:
                lv_obj_set_size(target, coord(), coord());
                break;
            case 5: {
                std::string text;
                // Bytes run from 1 to 255: a zero would end the C string early and hide the rest
                // of the text.
                for (size_t n = random() % 60; n > 0; n--) text += static_cast<char>(random() % 255 + 1);
                lv_label_set_recolor(target, random() % 2);
                // The target may be the screen, an image or a plain object, so label calls, like
                // the image call below, also land on objects of another type and must do no harm
                // there.
                lv_label_set_text(target, text.c_str());
                break;
            }
            case 6:
                lv_img_set_src(target, random() % 2 ? &test_background : &test_red_sos);
                break;
            case 7:
                lv_obj_set_style(target, random() % 2 ? &style : nullptr);
                break;
            default:
                if (target != lv_scr_act()) {
                    lv_obj_del(target);
                    // The deleted object's children went with it: keep only what is still in the tree.
                    std::vector<lv_obj_t*> alive;
                    lv_obj_t* scr = lv_scr_act();
                    // std::function gives the lambda a name it can call itself by. It lists an
                    // object before going through its children, so the screen is first in the new
                    // list.
                    std::function<void(lv_obj_t*)> walk = [&](lv_obj_t* o) {
                        alive.push_back(o);
                        for (lv_obj_t* c = lv_obj_get_child(o, nullptr); c != nullptr;
                             c = lv_obj_get_child(o, c))
                            walk(c);
                    };
                    walk(scr);
                    objs = alive;
                }
        }
        // A creation that returned null must not be picked as a target. A step appends at most one
        // entry, so removing one is enough.
        if (objs.back() == nullptr) objs.pop_back();
        if (step % 50 == 0) run_ms(LV_DISP_DEF_REFR_PERIOD);
    }
    run_ms(LV_DISP_DEF_REFR_PERIOD);
    lv_obj_clean(lv_scr_act());
    lv_mem_monitor_t mon;
    lv_mem_monitor(&mon);
    // lv_obj_clean leaves the screen itself, hence one used block. A single free block means that
    // the released pieces were joined again, with no leak between them.
    EXPECT_EQ(mon.used_cnt, 1u);
    EXPECT_EQ(mon.free_cnt, 1u);
}

}  // namespace
}  // namespace gfx_test
