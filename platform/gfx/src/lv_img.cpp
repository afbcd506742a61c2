// Image objects: a reference to a picture descriptor, sized to it.
#include "draw.h"
#include "obj_internal.h"

namespace {

bool is_img(const lv_obj_t* obj) {
    return obj != nullptr && obj->cls == &gfx::img_class;
}

void draw(const gfx::Canvas& c, const lv_obj_t* img, const lv_area_t& coords, const lv_area_t& clip,
          const lv_style_t& style) {
    gfx::draw_picture(c, coords, clip, img->ext.img.src, style);
}

// Only the picture's own area is painted, which may be smaller than the object.
bool covers(const lv_obj_t* img, const lv_area_t& coords, const lv_area_t& clip, const lv_style_t& style) {
    const lv_img_dsc_t* dsc = img->ext.img.src;
    return gfx::img_drawable(dsc) && style.image.opa >= LV_OPA_MAX &&
           clip.x2 - coords.x1 < static_cast<int>(dsc->header.w) &&
           clip.y2 - coords.y1 < static_cast<int>(dsc->header.h);
}

}  // namespace

namespace gfx {

// Pictures take their parent's style.
const ObjClass img_class = {nullptr, draw, covers, nullptr, nullptr};

}  // namespace gfx

lv_obj_t* lv_img_create(lv_obj_t* parent, const lv_obj_t* copy) {
    if (copy != nullptr && !is_img(copy)) copy = nullptr;
    lv_obj_t* img = gfx::obj_new(parent, copy, gfx::img_class);
    if (img == nullptr) return nullptr;
    if (copy != nullptr) {
        img->ext.img.src = copy->ext.img.src;
    } else {
        img->w = 0;
        img->h = 0;
    }
    lv_obj_invalidate(img);
    return img;
}

void lv_img_set_src(lv_obj_t* img, const void* src) {
    if (!is_img(img)) return;
    const auto* dsc = static_cast<const lv_img_dsc_t*>(src);
    lv_obj_invalidate(img);  // the picture changes even when the size does not
    img->ext.img.src = dsc;
    if (gfx::img_drawable(dsc)) {
        gfx::obj_resize(img, static_cast<lv_coord_t>(dsc->header.w), static_cast<lv_coord_t>(dsc->header.h));
    } else {
        gfx::obj_resize(img, 0, 0);
    }
}

namespace gfx {

bool img_drawable(const lv_img_dsc_t* dsc) {
    return dsc != nullptr && dsc->header.always_zero == 0 && dsc->header.cf == LV_IMG_CF_TRUE_COLOR &&
           dsc->data != nullptr && dsc->data_size >= uint32_t{dsc->header.w} * dsc->header.h * 2u;
}

}  // namespace gfx

const void* lv_img_get_src(const lv_obj_t* img) {
    return is_img(img) ? img->ext.img.src : nullptr;
}

void lv_img_set_style(lv_obj_t* img, lv_img_style_t type, const lv_style_t* style) {
    if (type == LV_IMG_STYLE_MAIN) lv_obj_set_style(img, style);
}
