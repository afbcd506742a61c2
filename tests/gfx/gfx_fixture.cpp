/*
 * Renders library screens into a pixel array in memory and compares the result with stored PNG
 * pictures. The display hands itself to the driver as user data, so the static flush callback can
 * find the pixels and the flush list it fills. Time moves only when run_ms ticks it, which is why
 * a test builds a screen, lets a refresh period pass and only then compares. The comparison reads
 * the whole panel, so areas not flushed since construction count as 0.
 */
#include "gfx_fixture.h"

#include <png.h>

#include <cstdlib>
#include <filesystem>

namespace gfx_test {

MemoryDisplay::MemoryDisplay(uint32_t buffer_pixels) : pixels(kWidth * kHeight, 0), buffer_(buffer_pixels) {
    // The driver keeps this pointer and the buffer's address, so the object has to stay where it
    // is while the display is in use.
    disp = lv_disp_setup(buffer_.data(), buffer_pixels, kWidth, kHeight, flush, this);
}

void MemoryDisplay::flush(lv_disp_drv_t* drv, const lv_area_t* area, lv_color_t* color_p) {
    auto* self = static_cast<MemoryDisplay*>(drv->user_data);
    self->flushes.push_back({*area, lv_tick_get()});
    // Both corners belong to the area, hence <=: x1 = 10, x2 = 12 is three pixels. The colours
    // arrive packed row by row, so color_p simply runs on across row ends.
    for (int y = area->y1; y <= area->y2; y++) {
        for (int x = area->x1; x <= area->x2; x++)
            self->pixels[static_cast<size_t>(y * kWidth + x)] = (color_p++)->full;
    }
    if (self->ready_at_once) {
        lv_disp_flush_ready(drv);
    } else {
        // The pixels are already copied here; only the acknowledgement is held back, and the test
        // needs this driver pointer to give it.
        self->pending = drv;
    }
}

void run_ms(uint32_t ms) {
    for (uint32_t i = 0; i < ms; i++) {
        // The tick comes first, so the handler sees the new time; ms = 0 does neither.
        lv_tick_inc(1);
        lv_task_handler();
    }
}

void GfxTest::render_all() {
    lv_obj_invalidate(lv_scr_act());
    run_ms(LV_DISP_DEF_REFR_PERIOD);
}

lv_obj_t* add_label(lv_obj_t* parent, const lv_style_t* style, const char* text, lv_coord_t x, lv_coord_t y) {
    lv_obj_t* label = lv_label_create(parent, nullptr);
    lv_label_set_style(label, LV_LABEL_STYLE_MAIN, style);
    // The texts carry colour marks such as "#00FF00 ...#", which would show as plain characters
    // without recolouring.
    lv_label_set_recolor(label, true);
    lv_label_set_text(label, text);
    lv_obj_align(label, nullptr, LV_ALIGN_IN_TOP_LEFT, x, y);
    return label;
}

namespace {

struct LampPlace {
    lv_coord_t x, y;
    const lv_img_dsc_t* img;
};

// Position in the table is the bit number in lamp_mask. The ring starts at the left side and runs
// along the bottom, up the right side and back along the top.
const LampPlace kLamps[18] = {
    {58, 102, &test_lamp_vertical},    {58, 138, &test_lamp_lower_left},  {90, 152, &test_lamp_horizontal},
    {114, 152, &test_lamp_horizontal}, {138, 152, &test_lamp_horizontal}, {162, 152, &test_lamp_horizontal},
    {186, 152, &test_lamp_horizontal}, {210, 152, &test_lamp_horizontal}, {234, 138, &test_lamp_lower_right},
    {254, 102, &test_lamp_vertical},   {234, 76, &test_lamp_upper_right}, {210, 76, &test_lamp_horizontal},
    {186, 76, &test_lamp_horizontal},  {162, 76, &test_lamp_horizontal},  {138, 76, &test_lamp_horizontal},
    {114, 76, &test_lamp_horizontal},  {90, 76, &test_lamp_horizontal},   {58, 76, &test_lamp_upper_left},
};

// Labels hold a pointer to their style, not a copy, so these must outlive the function. All
// windows share them, and each build writes the same values again.
lv_style_t style22;
lv_style_t style16;

}  // namespace

lv_obj_t* build_mode_screen(uint32_t lamp_mask, int repeat) {
    lv_obj_t* scr = lv_scr_act();
    lv_obj_t* win = lv_obj_create(scr, nullptr);
    lv_obj_set_size(win, lv_obj_get_width(scr), lv_obj_get_height(scr));
    // Later children are drawn over earlier ones, so the background has to be created first.
    lv_obj_t* bg = lv_img_create(win, nullptr);
    lv_img_set_src(bg, &test_background);
    lv_obj_align(bg, nullptr, LV_ALIGN_IN_TOP_LEFT, 0, 0);
    lv_style_copy(&style22, &lv_style_plain_color);
    style22.text.font = &lv_font_roboto_22;
    lv_obj_t* sos = lv_img_create(win, nullptr);
    lv_img_set_src(sos, &test_red_sos);
    lv_obj_align(sos, nullptr, LV_ALIGN_IN_TOP_LEFT, 8, 15);
    add_label(win, &style22, "#00FF00 " LV_SYMBOL_BATTERY_FULL "#", 280, 15);
    add_label(win, &style22, "#00FF00 " LV_SYMBOL_CHARGE "#", 260, 15);
    add_label(win, &style22, "#EFEFF0 BY DAY #", 120, 15);
    add_label(win, &style22, "#EFEFF0 MODE ##00DDC6 4 ##EFEFF0 : #", 10, 205);
    lv_style_copy(&style16, &lv_style_plain_color);
    style16.text.font = &lv_font_roboto_16;
    add_label(win, &style16, "#EFEFF0 Single flash Alt. \nLeft&Right Half.#", 110, 195);
    for (int r = 0; r < repeat; r++) {
        for (int i = 0; i < 18; i++) {
            // Mask 0x00FF0 gives lamps 4 to 11; bits from 18 up are ignored. Repeats land on the
            // same places, so they add objects without changing the layout.
            if ((lamp_mask >> i & 1u) == 0) continue;
            lv_obj_t* lamp = lv_img_create(win, nullptr);
            lv_img_set_src(lamp, kLamps[i].img);
            lv_obj_align(lamp, nullptr, LV_ALIGN_IN_TOP_LEFT, kLamps[i].x, kLamps[i].y);
        }
    }
    return win;
}

void write_png(const std::string& path, const std::vector<uint16_t>& rgb565, int w, int h) {
    std::vector<uint8_t> rgb;
    for (uint16_t p : rgb565) {
        // Widen each channel by repeating its top bits, so that reading back gives the same 16-bit value.
        const unsigned r = p >> 11, g = p >> 5 & 0x3F, b = p & 0x1F;
        // Red 17 becomes 136 | 4 = 140, and 140 >> 3 is 17 again.
        rgb.push_back(static_cast<uint8_t>(r << 3 | r >> 2));
        rgb.push_back(static_cast<uint8_t>(g << 2 | g >> 4));
        rgb.push_back(static_cast<uint8_t>(b << 3 | b >> 2));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // A row stride of 0 means tightly packed rows, so rgb565 must hold w * h pixels.
    if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) == 0) {
        // This marks the running test as failed but does not stop it or reach the caller as a
        // result.
        ADD_FAILURE() << "cannot write " << path << ": " << image.message;
    }
}

std::vector<uint16_t> read_png(const std::string& path, int* w, int* h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
    // Must stand between the two read calls: it selects the output layout, and PNG_IMAGE_SIZE
    // depends on it.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // Both failure returns leave w and h untouched, so callers should preset them.
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return {};
    *w = static_cast<int>(image.width);
    *h = static_cast<int>(image.height);
    std::vector<uint16_t> out;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        out.push_back(LV_COLOR_RGB565(rgb[i], rgb[i + 1], rgb[i + 2]));
    return out;
}

::testing::AssertionResult matches_reference(const std::string& name, const MemoryDisplay& display) {
    const std::string reference = std::string(GFX_REFERENCE_DIR) + "/" + name + ".png";
    const char* renew = std::getenv("GFX_RENEW_REFERENCES");
    // Only the exact value "1" renews; nothing is compared then.
    if (renew != nullptr && std::string(renew) == "1") {
        write_png(reference, display.pixels, kWidth, kHeight);
        return ::testing::AssertionSuccess() << "renewed " << reference;
    }
    const std::string actual = std::string(GFX_ACTUAL_DIR) + "/" + name + ".png";
    int w = 0, h = 0;
    const std::vector<uint16_t> expected = read_png(reference, &w, &h);
    // A missing or unreadable file leaves both at 0 and ends here too. Past this check, expected
    // has one entry for each panel pixel.
    if (w != kWidth || h != kHeight) {
        write_png(actual, display.pixels, kWidth, kHeight);
        return ::testing::AssertionFailure()
               << "no reference " << reference << " (rendering in " << actual << ")";
    }
    // Anti-aliased edges may differ by a step or two per channel; anything more is a different picture.
    constexpr int kTolerance = 2;
    int differing = 0, first_x = -1, first_y = -1;
    for (int i = 0; i < kWidth * kHeight; i++) {
        const uint16_t a = display.pixels[static_cast<size_t>(i)], b = expected[static_cast<size_t>(i)];
        const int dr = std::abs((a >> 11) - (b >> 11)), dg = std::abs((a >> 5 & 0x3F) - (b >> 5 & 0x3F)),
                  db = std::abs((a & 0x1F) - (b & 0x1F));
        // Steps are counted in the 5 or 6 bit channel values: red 17 against 19 passes, 17 against
        // 20 differs.
        if (dr > kTolerance || dg > kTolerance || db > kTolerance) {
            // The old count is tested, so only the first hit sets the position: i = 645 gives x =
            // 5, y = 2.
            if (differing++ == 0) first_x = i % kWidth, first_y = i / kWidth;
        }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    write_png(actual, display.pixels, kWidth, kHeight);
    return ::testing::AssertionFailure() << differing << " pixels differ from " << reference << ", first at ("
                                         << first_x << ", " << first_y << "); rendering in " << actual;
}

}  // namespace gfx_test
