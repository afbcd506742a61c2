// Test support of the graphics library: a 320 x 240 memory display behind a recording flush driver, the
// library's clock driven by hand, and screens built the way the firmware builds them.
#ifndef TESTS_GFX_FIXTURE_H
#define TESTS_GFX_FIXTURE_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "lvgl.h"

namespace gfx_test {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct Flush {
    lv_area_t area;
    uint32_t tick;  // library time of the flush
};

// A panel in memory: every flushed area lands in pixels, and each flush is recorded.
class MemoryDisplay {
  public:
    // buffer_pixels: size of the drawing buffer (a full screen by default, as the firmware has).
    explicit MemoryDisplay(uint32_t buffer_pixels = kWidth * kHeight);
    MemoryDisplay(const MemoryDisplay&) = delete;
    MemoryDisplay& operator=(const MemoryDisplay&) = delete;

    uint16_t pixel(int x, int y) const { return pixels[static_cast<size_t>(y * kWidth + x)]; }

    std::vector<uint16_t> pixels;
    std::vector<Flush> flushes;
    bool ready_at_once = true;  // false: the flush stays pending until the test calls lv_disp_flush_ready
    lv_disp_drv_t* pending = nullptr;
    lv_disp_t* disp = nullptr;

  private:
    static void flush(lv_disp_drv_t* drv, const lv_area_t* area, lv_color_t* color_p);
    std::vector<lv_color_t> buffer_;
};

// Advances the library's clock by ms, calling the handler every millisecond as the graphics task does.
void run_ms(uint32_t ms);

// lv_init, as a base so that it runs before the display member registers.
struct LibraryStart {
    LibraryStart() { lv_init(); }
};

// A fresh library with a memory display.
class GfxTest : public ::testing::Test, protected LibraryStart {
  protected:
    // Redraws everything and lets one refresh period pass.
    void render_all();
    MemoryDisplay display;
};

// The mode-like screen: the background picture, the status labels (SOS icon, battery, charge, day or night),
// the mode number and description in the 22 and 16 px fonts, and lamp pictures for the lamps in lamp_mask
// (repeat times over). Returns the screen's window.
lv_obj_t* build_mode_screen(uint32_t lamp_mask, int repeat = 1);

// Label helper as the firmware uses it: style, recolouring on, text, aligned to the parent's top-left.
lv_obj_t* add_label(lv_obj_t* parent, const lv_style_t* style, const char* text, lv_coord_t x, lv_coord_t y);

// PNG of the panel, and comparison with a reference kept in tests/gfx/reference. Renewing the references on
// purpose: GFX_RENEW_REFERENCES=1 writes the current renderings over them. A mismatch leaves the rendering in
// the build folder for a look.
void write_png(const std::string& path, const std::vector<uint16_t>& rgb565, int w, int h);
std::vector<uint16_t> read_png(const std::string& path, int* w, int* h);
::testing::AssertionResult matches_reference(const std::string& name, const MemoryDisplay& display);

}  // namespace gfx_test

// Areas compare and print in test messages (lv_area_t lives in the global namespace).
inline bool operator==(const lv_area_t& a, const lv_area_t& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}
inline std::ostream& operator<<(std::ostream& os, const lv_area_t& a) {
    return os << "(" << a.x1 << "," << a.y1 << ")-(" << a.x2 << "," << a.y2 << ")";
}

LV_IMG_DECLARE(test_background)
LV_IMG_DECLARE(test_lamp_vertical)
LV_IMG_DECLARE(test_lamp_horizontal)
LV_IMG_DECLARE(test_lamp_lower_left)
LV_IMG_DECLARE(test_lamp_lower_right)
LV_IMG_DECLARE(test_lamp_upper_right)
LV_IMG_DECLARE(test_lamp_upper_left)
LV_IMG_DECLARE(test_red_sos)

#endif  // TESTS_GFX_FIXTURE_H
