// Rendering: the walk through a screen's object tree, each object drawn by its type (see ObjClass), and the
// primitives the types draw with: bodies (vertical gradient and border), pictures (opacity and recolouring)
// and text (4-bit anti-aliased glyphs blended over what lies below), each clipped to the area being
// refreshed.
#include "draw.h"

#include <algorithm>
#include <cstring>

#include "obj_internal.h"
#include "text.h"

namespace gfx {

namespace {

lv_color_t* pixel_row(const Canvas& c, int y) {
    return c.buf + (y - c.area.y1) * lv_area_get_width(&c.area) - c.area.x1;
}

void blend(lv_color_t* dst, lv_color_t src, lv_opa_t opa) {
    if (opa >= LV_OPA_MAX) {
        *dst = src;
    } else if (opa > LV_OPA_MIN) {
        *dst = lv_color_mix(src, *dst, opa);
    }
}

void fill(const Canvas& c, const lv_area_t& clip, lv_color_t color, lv_opa_t opa) {
    for (int y = clip.y1; y <= clip.y2; y++) {
        lv_color_t* row = pixel_row(c, y);
        for (int x = clip.x1; x <= clip.x2; x++) blend(&row[x], color, opa);
    }
}

// The part of the box (x, y, w, h) inside clip, computed in int so that a box far off the screen cannot wrap
// around into it. False when nothing of it is inside.
bool clip_box(int x, int y, int w, int h, const lv_area_t& clip, lv_area_t* part) {
    const int x1 = std::max(x, int{clip.x1}), y1 = std::max(y, int{clip.y1});
    const int x2 = std::min(x + w - 1, int{clip.x2}), y2 = std::min(y + h - 1, int{clip.y2});
    if (x1 > x2 || y1 > y2) return false;
    *part = {static_cast<lv_coord_t>(x1), static_cast<lv_coord_t>(y1), static_cast<lv_coord_t>(x2),
             static_cast<lv_coord_t>(y2)};
    return true;
}

void draw_glyph(const Canvas& c, const lv_area_t& clip, const lv_font_t& font, const lv_font_glyph_dsc_t& g,
                int gx, int gy, lv_color_t color, lv_opa_t opa) {
    lv_area_t part;
    if (!clip_box(gx, gy, g.box_w, g.box_h, clip, &part)) return;
    const uint8_t* bits = font.bitmap + g.bitmap_index;
    for (int y = part.y1; y <= part.y2; y++) {
        lv_color_t* row = pixel_row(c, y);
        for (int x = part.x1; x <= part.x2; x++) {
            const unsigned index = static_cast<unsigned>((y - gy) * g.box_w + (x - gx));
            const unsigned byte = bits[index / 2];
            const unsigned value = index % 2 != 0 ? byte & 0x0Fu : byte >> 4;  // 0..15
            blend(&row[x], color, static_cast<lv_opa_t>(value * 17u * opa / 255u));
        }
    }
}

// Whether obj paints every pixel of clip opaquely, hiding whatever was drawn there before it.
bool covers(const lv_obj_t* obj, const lv_area_t& coords, const lv_area_t& clip) {
    const lv_style_t* style = lv_obj_get_style(obj);
    return style != nullptr && lv_area_is_in(&clip, &coords) && obj->cls->covers(obj, coords, clip, *style);
}

void draw_self(const Canvas& c, const lv_obj_t* obj, const lv_area_t& coords, const lv_area_t& clip) {
    const lv_style_t* style = lv_obj_get_style(obj);
    if (style != nullptr) obj->cls->draw(c, obj, coords, clip, *style);
}

lv_area_t area_at(const lv_obj_t* obj, int parent_x, int parent_y) {
    const int x = parent_x + obj->x, y = parent_y + obj->y;
    return {static_cast<lv_coord_t>(x), static_cast<lv_coord_t>(y), static_cast<lv_coord_t>(x + obj->w - 1),
            static_cast<lv_coord_t>(y + obj->h - 1)};
}

void draw_obj(const Canvas& c, const lv_obj_t* obj, const lv_area_t& coords, const lv_area_t& clip_in) {
    lv_area_t clip;
    if (!lv_area_intersect(&clip, &coords, &clip_in)) return;
    // Children are clipped to their parent; the newest child that covers the whole clip hides the parent and
    // its older siblings.
    const lv_obj_t* first = obj->first_child;
    bool draw_parent = true;
    for (const lv_obj_t* child = obj->first_child; child != nullptr; child = child->next) {
        if (covers(child, area_at(child, coords.x1, coords.y1), clip)) {
            first = child;
            draw_parent = false;
        }
    }
    if (draw_parent) draw_self(c, obj, coords, clip);
    for (const lv_obj_t* child = first; child != nullptr; child = child->next) {
        draw_obj(c, child, area_at(child, coords.x1, coords.y1), clip);
    }
}

}  // namespace

void draw_body(const Canvas& c, const lv_area_t& coords, const lv_area_t& clip, const lv_style_t& style) {
    const auto& body = style.body;
    if (body.opa > LV_OPA_MIN) {
        const int h = lv_area_get_height(&coords);
        for (int y = clip.y1; y <= clip.y2; y++) {
            // Main colour on the top row to gradient colour on the bottom row.
            const int mix = h > 1 ? 255 - (y - coords.y1) * 255 / (h - 1) : 255;
            const lv_color_t color =
                lv_color_mix(body.main_color, body.grad_color, static_cast<uint8_t>(mix));
            fill(c, {clip.x1, static_cast<lv_coord_t>(y), clip.x2, static_cast<lv_coord_t>(y)}, color,
                 body.opa);
        }
    }
    const lv_coord_t bw = body.border.width;
    if (bw <= 0 || body.border.opa <= LV_OPA_MIN) return;
    // Four strips inside the edge: top and bottom full width, left and right between them.
    const lv_area_t strips[4] = {
        {coords.x1, coords.y1, coords.x2, static_cast<lv_coord_t>(coords.y1 + bw - 1)},
        {coords.x1, static_cast<lv_coord_t>(coords.y2 - bw + 1), coords.x2, coords.y2},
        {coords.x1, static_cast<lv_coord_t>(coords.y1 + bw), static_cast<lv_coord_t>(coords.x1 + bw - 1),
         static_cast<lv_coord_t>(coords.y2 - bw)},
        {static_cast<lv_coord_t>(coords.x2 - bw + 1), static_cast<lv_coord_t>(coords.y1 + bw), coords.x2,
         static_cast<lv_coord_t>(coords.y2 - bw)},
    };
    for (const lv_area_t& strip : strips) {
        lv_area_t part;
        if (strip.x1 <= strip.x2 && strip.y1 <= strip.y2 && lv_area_intersect(&part, &strip, &clip)) {
            fill(c, part, body.border.color, body.border.opa);
        }
    }
}

void draw_plain(const Canvas& c, const lv_obj_t*, const lv_area_t& coords, const lv_area_t& clip,
                const lv_style_t& style) {
    draw_body(c, coords, clip, style);
}

bool plain_covers(const lv_obj_t*, const lv_area_t&, const lv_area_t&, const lv_style_t& style) {
    return style.body.opa >= LV_OPA_MAX;
}

void draw_picture(const Canvas& c, const lv_area_t& coords, const lv_area_t& clip_in, const lv_img_dsc_t* dsc,
                  const lv_style_t& style) {
    if (!img_drawable(dsc) || style.image.opa <= LV_OPA_MIN) return;
    const int w = dsc->header.w;
    // An image object resized beyond its picture shows the picture once, at its top-left corner.
    lv_area_t clip;
    if (!clip_box(coords.x1, coords.y1, w, dsc->header.h, clip_in, &clip)) return;
    for (int y = clip.y1; y <= clip.y2; y++) {
        // The pixel array is bytes in processor order; it need not be aligned for 16-bit access.
        const uint8_t* src = dsc->data + ((y - coords.y1) * w - coords.x1) * 2;
        lv_color_t* row = pixel_row(c, y);
        if (style.image.opa >= LV_OPA_MAX && style.image.intense == 0) {  // a plain copy
            std::memcpy(&row[clip.x1], src + 2 * clip.x1, 2u * static_cast<unsigned>(clip.x2 - clip.x1 + 1));
            continue;
        }
        for (int x = clip.x1; x <= clip.x2; x++) {
            lv_color_t px;
            std::memcpy(&px.full, src + 2 * x, 2);
            if (style.image.intense > 0) px = lv_color_mix(style.image.color, px, style.image.intense);
            blend(&row[x], px, style.image.opa);
        }
    }
}

void draw_text(const Canvas& c, const lv_area_t& coords, const lv_area_t& clip, const char* text,
               const lv_style_t& style, bool recolor) {
    const lv_font_t* font = style.text.font;
    if (font == nullptr || style.text.opa <= LV_OPA_MIN) return;
    const int line_step = font->line_height + style.text.line_space;
    const int baseline = font->line_height - font->base_line;  // from the top of a line
    TextWalker walker(text, font, style.text.letter_space, recolor);
    Letter l;
    while (walker.next(&l)) {
        if (l.glyph == nullptr) continue;
        const int gx = coords.x1 + l.x + l.glyph->ofs_x;
        const int gy = coords.y1 + l.line * line_step + baseline - l.glyph->ofs_y - l.glyph->box_h;
        draw_glyph(c, clip, *font, *l.glyph, gx, gy, l.recoloured ? l.color : style.text.color,
                   style.text.opa);
    }
}

void render(const lv_obj_t* screen, const Canvas& canvas) {
    // What no object paints is black rather than what the buffer held before.
    if (screen == nullptr) {
        fill(canvas, canvas.area, lv_color_hex(0), LV_OPA_COVER);
        return;
    }
    const lv_area_t coords = area_at(screen, 0, 0);
    if (!covers(screen, coords, canvas.area)) fill(canvas, canvas.area, lv_color_hex(0), LV_OPA_COVER);
    draw_obj(canvas, screen, coords, canvas.area);
}

}  // namespace gfx
