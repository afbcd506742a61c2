// Areas and colours.
#include <algorithm>

#include "lvgl.h"

// A null area is ignored here; the other area functions dereference their pointers unchecked.
void lv_area_set(lv_area_t* area, lv_coord_t x1, lv_coord_t y1, lv_coord_t x2, lv_coord_t y2) {
    if (area == nullptr) return;
    *area = {x1, y1, x2, y2};
}

bool lv_area_intersect(lv_area_t* res, const lv_area_t* a1, const lv_area_t* a2) {
    // Built in a local first, so res may point to a1 or a2.
    lv_area_t r{std::max(a1->x1, a2->x1), std::max(a1->y1, a2->y1), std::min(a1->x2, a2->x2),
                std::min(a1->y2, a2->y2)};
    *res = r;
    // Bounds are inclusive, so areas that share a single column or row still overlap.
    return r.x1 <= r.x2 && r.y1 <= r.y2;
}

void lv_area_join(lv_area_t* res, const lv_area_t* a1, const lv_area_t* a2) {
    *res = {std::min(a1->x1, a2->x1), std::min(a1->y1, a2->y1), std::max(a1->x2, a2->x2),
            std::max(a1->y2, a2->y2)};
}

bool lv_area_is_on(const lv_area_t* a1, const lv_area_t* a2) {
    return a1->x1 <= a2->x2 && a2->x1 <= a1->x2 && a1->y1 <= a2->y2 && a2->y1 <= a1->y2;
}

bool lv_area_is_in(const lv_area_t* inner, const lv_area_t* outer) {
    return inner->x1 >= outer->x1 && inner->y1 >= outer->y1 && inner->x2 <= outer->x2 &&
           inner->y2 <= outer->y2;
}

namespace {
// Adding 127, half the divisor, rounds to nearest: a 31, b 0, mix 128 gives (3968 + 127) / 255 =
// 16. The result lies between a and b, so it fits their bit-field, and mix 0 or 255 returns b or a
// exactly.
unsigned mix_channel(unsigned a, unsigned b, unsigned mix) {
    return (a * mix + b * (255u - mix) + 127u) / 255u;
}
}  // namespace

lv_color_t lv_color_mix(lv_color_t c1, lv_color_t c2, uint8_t mix) {
    lv_color_t r;
    r.ch.red = static_cast<uint16_t>(mix_channel(c1.ch.red, c2.ch.red, mix));
    r.ch.green = static_cast<uint16_t>(mix_channel(c1.ch.green, c2.ch.green, mix));
    r.ch.blue = static_cast<uint16_t>(mix_channel(c1.ch.blue, c2.ch.blue, mix));
    return r;
}

lv_color_t lv_color_hsv_to_rgb(uint16_t h, uint8_t s, uint8_t v) {
    // Wrapping, so that 360 is 0 again, keeps the sector within 0..5.
    h = static_cast<uint16_t>(h % 360);
    const unsigned sat = std::min<unsigned>(s, 100) * 255 / 100;
    const unsigned val = std::min<unsigned>(v, 100) * 255 / 100;
    if (sat == 0)
        return lv_color_make(static_cast<uint8_t>(val), static_cast<uint8_t>(val), static_cast<uint8_t>(val));
    // Six sectors of 60 degrees; within a sector one channel rises or falls linearly.
    const unsigned sector = h / 60;
    const unsigned frac = (h % 60) * 255 / 60;
    // p is the lowest channel, q falls from val towards p and t rises from p towards val as frac
    // grows. Hue 210 at full saturation and value: sector 3, frac 127, p 0, q 128, so red 0, green
    // 128, blue 255.
    const unsigned p = val * (255 - sat) / 255;
    const unsigned q = val * (255 - sat * frac / 255) / 255;
    const unsigned t = val * (255 - sat * (255 - frac) / 255) / 255;
    unsigned r = 0, g = 0, b = 0;
    switch (sector) {
        case 0:
            r = val, g = t, b = p;
            break;
        case 1:
            r = q, g = val, b = p;
            break;
        case 2:
            r = p, g = val, b = t;
            break;
        case 3:
            r = p, g = q, b = val;
            break;
        case 4:
            r = t, g = p, b = val;
            break;
        // Sector 5, hues 300..359.
        default:
            r = val, g = p, b = q;
            break;
    }
    return lv_color_make(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
}
