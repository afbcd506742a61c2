// What the library draws, pixel for pixel, against reference pictures (tests/gfx/reference; renewing them is
// described in platform/gfx/README.md), plus exact checks of the blending rules.
#include "gfx_fixture.h"

namespace gfx_test {
namespace {

// Objects keep pointing at their style and are drawn after the build function has returned, so a
// local style would be gone by then. A scene overwrites the styles it uses with lv_style_copy
// first, so nothing carries over from an earlier one.
lv_style_t style_a;
lv_style_t style_b;
lv_style_t style_c;

// Equal main and gradient colours make the background flat. It takes style_c, which leaves style_a
// and style_b free for the scenes that call it.
void dark_screen() {
    lv_style_copy(&style_c, &lv_style_plain);
    style_c.body.main_color = lv_color_hex(0x101820);
    style_c.body.grad_color = lv_color_hex(0x101820);
    lv_obj_set_style(lv_scr_act(), &style_c);
}

// Both labels share style_a, so the font has to be set before they are added. The first text
// begins with an empty line and breaks its lines itself; a colour command covers just one of them.
void labels_in(const lv_font_t* font) {
    dark_screen();
    lv_style_copy(&style_a, &lv_style_plain_color);
    style_a.text.font = font;
    add_label(lv_scr_act(), &style_a,
              "\n#FF701B      DIY mode setting help #\n\n  Press and hold the DIY key for\n  more than 3 "
              "seconds to "
              "store\n  the current mode.\n\n  Press mode key to exit.",
              0, 0);
    // After three complete commands the text goes on with "#zz" and "# end", which lack the six
    // digits of a command. The reference picture fixes how they are drawn.
    add_label(lv_scr_act(), &style_a, "#EFEFF0 MODE ##00DDC6 12 ##EFEFF0 : #Plain #zz # end", 10, 205);
}

void symbols() {
    dark_screen();
    lv_style_copy(&style_a, &lv_style_plain_color);
    style_a.text.font = &lv_font_roboto_22;
    lv_style_copy(&style_b, &lv_style_plain_color);
    style_b.text.font = &lv_font_roboto_16;
    // Adjacent literals join into one string, so each entry is a colour command, the bytes of one
    // symbol and the closing #.
    const char* texts[] = {"#00FF00 " LV_SYMBOL_BATTERY_FULL "#",  "#00FF00 " LV_SYMBOL_BATTERY_3 "#",
                           "#00FF00 " LV_SYMBOL_BATTERY_2 "#",     "#00FF00 " LV_SYMBOL_BATTERY_1 "#",
                           "#FF0000 " LV_SYMBOL_BATTERY_EMPTY "#", "#FF0000 " LV_SYMBOL_CHARGE "#"};
    for (int i = 0; i < 6; i++) {
        // The same six texts appear in two sizes, one above the other, at x = 10, 55 and so on up
        // to 235.
        add_label(lv_scr_act(), &style_a, texts[i], static_cast<lv_coord_t>(10 + 45 * i), 20);
        add_label(lv_scr_act(), &style_b, texts[i], static_cast<lv_coord_t>(10 + 45 * i), 60);
    }
    // Here the symbols stand among letters and without a command, which shows that they share the
    // baseline and the text colour.
    add_label(lv_scr_act(), &style_a, "Battery " LV_SYMBOL_BATTERY_2 " and charge " LV_SYMBOL_CHARGE, 10,
              100);
    add_label(lv_scr_act(), &style_b, "Battery " LV_SYMBOL_BATTERY_2 " and charge " LV_SYMBOL_CHARGE, 10,
              140);
}

// A body with a vertical gradient, and a picture over it at opacities 0, 159 and 255.
void picture_opacity() {
    lv_style_copy(&style_a, &lv_style_plain);
    style_a.body.main_color = lv_color_hex(0x2060C0);
    style_a.body.grad_color = lv_color_hex(0xC03020);
    lv_obj_t* cont = lv_cont_create(lv_scr_act(), nullptr);
    // Without a layout the container leaves its children where the alignments below put them.
    lv_cont_set_layout(cont, LV_LAYOUT_OFF);
    lv_cont_set_style(cont, LV_CONT_STYLE_MAIN, &style_a);
    lv_obj_set_size(cont, 300, 220);
    lv_obj_align(cont, nullptr, LV_ALIGN_CENTER, 0, 0);
    // Each level needs its own style because an image refers to its style: changing a single
    // shared one would give all three pictures the last opacity.
    static lv_style_t opacity[3];
    const lv_opa_t levels[3] = {0, 159, 255};
    for (int i = 0; i < 3; i++) {
        lv_style_copy(&opacity[i], &lv_style_transp);
        opacity[i].image.opa = levels[i];
        lv_obj_t* img = lv_img_create(cont, nullptr);
        lv_img_set_src(img, &test_lamp_upper_left);
        lv_img_set_style(img, LV_IMG_STYLE_MAIN, &opacity[i]);
        // The pictures start at x = 20, 110 and 200 within the container. The second picture is
        // aligned to the first, so it follows it from column to column.
        lv_obj_align(img, nullptr, LV_ALIGN_IN_TOP_LEFT, static_cast<lv_coord_t>(20 + 90 * i), 40);
        lv_obj_t* sos = lv_img_create(cont, nullptr);
        lv_img_set_src(sos, &test_red_sos);
        lv_img_set_style(sos, LV_IMG_STYLE_MAIN, &opacity[i]);
        lv_obj_align(sos, img, LV_ALIGN_OUT_BOTTOM_MID, 0, 10);
    }
    // Recolouring: the same picture pushed half-way to white.
    lv_style_copy(&style_b, &lv_style_transp);
    style_b.image.color = lv_color_hex(0xFFFFFF);
    // 128 of 255 is about half, so a black pixel turns mid-grey while a white one stays white.
    style_b.image.intense = 128;
    lv_obj_t* recoloured = lv_img_create(cont, nullptr);
    lv_img_set_src(recoloured, &test_lamp_horizontal);
    lv_img_set_style(recoloured, LV_IMG_STYLE_MAIN, &style_b);
    lv_obj_align(recoloured, nullptr, LV_ALIGN_IN_BOTTOM_MID, 0, -20);
}

// A bordered container with a gradient, and a child sticking out of it (clipped).
void gradient_body() {
    lv_style_copy(&style_a, &lv_style_pretty);
    style_a.body.main_color = lv_color_hex(0xFFFFFF);
    style_a.body.grad_color = lv_color_hex(0x000000);
    style_a.body.border.width = 3;
    style_a.body.border.color = lv_color_hex(0xFF0000);
    // Set explicitly so that the border covers the gradient below it, whatever opacity the copied
    // style brings.
    style_a.body.border.opa = LV_OPA_COVER;
    lv_obj_t* cont = lv_cont_create(lv_scr_act(), nullptr);
    lv_cont_set_style(cont, LV_CONT_STYLE_MAIN, &style_a);
    lv_obj_set_size(cont, 200, 160);
    lv_obj_align(cont, nullptr, LV_ALIGN_IN_TOP_LEFT, 20, 30);
    lv_obj_t* child = lv_obj_create(cont, nullptr);  // plain colour: blue
    lv_obj_set_size(child, 100, 40);
    // The child starts at 200 - 100 + 50 = 150 in a container 200 wide, so 50 of its 100 columns
    // are drawn and the rest is cut off. Vertically it fits: 160 - 40 - 10 = 110.
    lv_obj_align(child, nullptr, LV_ALIGN_IN_BOTTOM_RIGHT, 50, -10);
}

// The start screen's sequence: the night theme, a black full-screen container, a half-faded picture.
void night_theme() {
    // Must come before the objects below: panel and label are given no style here and take theirs
    // from the current theme.
    lv_theme_set_current(lv_theme_night_init(210, nullptr));
    lv_obj_t* panel = lv_obj_create(lv_scr_act(), nullptr);  // the theme's panel style
    lv_obj_set_size(panel, 140, 90);
    lv_obj_align(panel, nullptr, LV_ALIGN_IN_BOTTOM_RIGHT, -10, -10);
    lv_obj_t* label = lv_label_create(panel, nullptr);
    lv_label_set_text(label, "Night theme");
    lv_obj_align(label, nullptr, LV_ALIGN_CENTER, 0, 0);
    lv_style_copy(&style_a, &lv_style_plain_color);
    style_a.body.main_color = lv_color_make(0, 0, 0);
    style_a.body.grad_color = lv_color_make(0, 0, 0);
    lv_obj_t* win = lv_cont_create(lv_scr_act(), nullptr);
    lv_obj_set_size(win, 160, 120);
    lv_cont_set_layout(win, LV_LAYOUT_OFF);
    // Replaces the style the theme gave the container, so the picture fades against black.
    lv_cont_set_style(win, LV_CONT_STYLE_MAIN, &style_a);
    lv_style_copy(&style_b, &lv_style_transp);
    style_b.image.color = lv_color_make(0, 0, 0);
    // With intensity 0 the recolouring has no effect, whatever its colour; the fading comes from
    // the opacity alone.
    style_b.image.intense = 0;
    style_b.image.opa = 159;
    lv_obj_t* img = lv_img_create(win, nullptr);
    lv_img_set_src(img, &test_lamp_lower_right);
    lv_img_set_style(img, LV_IMG_STYLE_MAIN, &style_b);
    lv_obj_align(img, nullptr, LV_ALIGN_IN_TOP_LEFT, 70, 85);
}

void mode_screen() {
    // Sets the lowest 18 bits of the mask, against five in the partial scene.
    build_mode_screen(0x3FFFF);
}
void mode_screen_partial() {
    // The parts combine to 0x20231, that is bits 0, 4, 5, 9 and 17, with unset bits between them.
    build_mode_screen(0x00030 | 0x00201 | 0x20000);
}

// The name serves twice, for finding the reference picture and as the end of the test's name. It
// therefore has to be unique and made of letters, digits and underscores, as GoogleTest requires.
struct Scene {
    const char* name;
    void (*build)();
};

// The lambdas capture nothing, so they convert to the plain function pointer in Scene. They are
// there because labels_in needs a font, while build takes no argument.
const Scene kScenes[] = {
    {"labels_roboto_16", [] { labels_in(&lv_font_roboto_16); }},
    {"labels_roboto_22", [] { labels_in(&lv_font_roboto_22); }},
    {"symbols", symbols},
    {"picture_opacity", picture_opacity},
    {"gradient_body", gradient_body},
    {"night_theme", night_theme},
    {"mode_screen", mode_screen},
    {"mode_screen_partial", mode_screen_partial},
};

class Rendering : public GfxTest, public ::testing::WithParamInterface<Scene> {};

TEST_P(Rendering, MatchesReference) {
    // The order matters: the scene has to be complete before render_all draws it, and the
    // comparison reads the pixels kept in display.
    GetParam().build();
    render_all();
    EXPECT_TRUE(matches_reference(GetParam().name, display));
}

INSTANTIATE_TEST_SUITE_P(Scenes, Rendering, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<Scene>& info) {
                             // Names the cases after their scenes, as in
                             // Scenes/Rendering.MatchesReference/symbols, where GoogleTest would
                             // otherwise number them.
                             return std::string(info.param.name);
                         });

// Exact blending rules on single pixels: picture opacity over a body, recolouring, gradient end rows.
class Blending : public GfxTest {};

// Gives the expected pixel independently of the library. For mix(0xF800, 0x001F, 159), red is (31
// * 159 + 127) / 255 = 19 and blue is (31 * 96 + 127) / 255 = 12, together 0x980C.
uint16_t mix(uint16_t fg, uint16_t bg, unsigned opa) {
    const auto ch = [&](int shift, unsigned mask) {
        // The weights add up to 255, so opa 0 returns bg and 255 returns fg exactly. Adding 127
        // before the division rounds to the nearest value instead of down.
        return ((((fg >> shift) & mask) * opa + ((bg >> shift) & mask) * (255 - opa) + 127) / 255) << shift;
    };
    return static_cast<uint16_t>(ch(11, 0x1F) | ch(5, 0x3F) | ch(0, 0x1F));
}

TEST_F(Blending, PictureOpacityMixesWithTheBodyBelow) {
    // The low byte comes first, so the two bytes form 0xF800, five full red bits.
    static const uint8_t red_map[] = {0x00, 0xF8};  // one red pixel
    static const lv_img_dsc_t red = {{LV_IMG_CF_TRUE_COLOR, 0, 0, 1, 1}, 2, red_map};
    lv_style_copy(&style_a, &lv_style_plain);
    style_a.body.main_color = lv_color_hex(0x0000FF);
    style_a.body.grad_color = lv_color_hex(0x0000FF);
    lv_obj_set_style(lv_scr_act(), &style_a);
    static lv_style_t styles[4];
    const lv_opa_t levels[4] = {0, 159, 255, 100};
    for (int i = 0; i < 4; i++) {
        lv_style_copy(&styles[i], &lv_style_transp);
        styles[i].image.opa = levels[i];
        // This picture is opaque, so its pixel depends on the recolouring alone and not on the
        // blue body below.
        if (i == 3) {  // full opacity, recoloured green by 100
            styles[i].image.opa = 255;
            styles[i].image.color = lv_color_hex(0x00FF00);
            styles[i].image.intense = 100;
        }
        lv_obj_t* img = lv_img_create(lv_scr_act(), nullptr);
        lv_img_set_src(img, &red);
        lv_img_set_style(img, LV_IMG_STYLE_MAIN, &styles[i]);
        // The one-pixel pictures lie side by side in the top row, so column i shows case i and
        // column 4 is the first without a picture.
        lv_obj_set_pos(img, static_cast<lv_coord_t>(i), 0);
    }
    render_all();
    EXPECT_EQ(display.pixel(0, 0), 0x001F);
    EXPECT_EQ(display.pixel(1, 0), mix(0xF800, 0x001F, 159));
    EXPECT_EQ(display.pixel(2, 0), 0xF800);
    // Recolouring follows the same formula, with the style's colour as foreground and the picture
    // as background: green (63 * 100 + 127) / 255 = 25 and red (31 * 155 + 127) / 255 = 19.
    EXPECT_EQ(display.pixel(3, 0), mix(0x07E0, 0xF800, 100));
    EXPECT_EQ(display.pixel(4, 0), 0x001F);
}

TEST_F(Blending, GradientRunsFromMainColourOnTopToGradientColourAtTheBottom) {
    lv_style_copy(&style_a, &lv_style_plain);
    style_a.body.main_color = lv_color_hex(0xFFFFFF);
    style_a.body.grad_color = lv_color_hex(0x000000);
    lv_obj_t* obj = lv_obj_create(lv_scr_act(), nullptr);
    lv_obj_set_style(obj, &style_a);
    lv_obj_set_size(obj, 10, 100);
    lv_obj_set_pos(obj, 5, 7);
    render_all();
    // The object covers columns 5 to 14 and rows 7 to 106. The end colours must be reached exactly
    // in its first and last row, not one step short of them.
    EXPECT_EQ(display.pixel(5, 7), 0xFFFF);
    EXPECT_EQ(display.pixel(14, 106), 0x0000);
    // Row 56 is 49 rows below the top, about half-way. The five red bits should be near 15, and
    // the limits accept 11 to 20, so the test does not depend on how a step is rounded.
    const uint16_t middle = display.pixel(9, 56);
    EXPECT_GT(middle >> 11, 10);
    EXPECT_LT(middle >> 11, 21);
    EXPECT_EQ(display.pixel(15, 56), lv_style_scr.body.main_color.full);  // outside: the screen
}

TEST_F(Blending, ColourCommandsColourOnlyTheirLetters) {
    dark_screen();
    lv_style_copy(&style_a, &lv_style_plain_color);
    style_a.text.color = lv_color_hex(0xFFFFFF);
    style_a.text.font = &lv_font_roboto_22;
    // "I" is a solid bar: its middle pixels are fully covered and show the letter's colour exactly.
    lv_obj_t* label = add_label(lv_scr_act(), &style_a, "#FF0000 I##00FF00 I#I", 0, 0);
    render_all();
    const lv_font_glyph_dsc_t* bar = lv_font_get_glyph_dsc(&lv_font_roboto_22, 'I');
    ASSERT_NE(bar, nullptr);
    const int y = lv_font_roboto_22.line_height - lv_font_roboto_22.base_line - bar->box_h / 2;
    // The third letter follows the last closing # and so returns to the style's own white.
    const uint16_t expected[3] = {0xF800, 0x07E0, 0xFFFF};
    for (int i = 0; i < 3; i++) {
        // Each letter begins one advance after the previous one, because the commands between them
        // take no room. The offset and half the box then lead to the middle of the bar, away from
        // its softened edges.
        const int x = i * bar->adv_w + bar->ofs_x + bar->box_w / 2;
        EXPECT_EQ(display.pixel(x, y), expected[i]) << "letter " << i;
    }
    EXPECT_EQ(lv_obj_get_width(label), 3 * bar->adv_w);
}

}  // namespace
}  // namespace gfx_test
