// Pictures: an image object shows an lv_img_dsc_t (true colour RGB 5-6-5, made by tools/gfx_imgconv) at its
// own size, blended over what lies below with the style's image.opa and recoloured towards image.color by
// image.intense.
#ifndef GFX_LV_IMG_H
#define GFX_LV_IMG_H

#include "gfx/lv_obj.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { LV_IMG_CF_UNKNOWN = 0, LV_IMG_CF_RAW = 1, LV_IMG_CF_TRUE_COLOR = 4 };
typedef uint8_t lv_img_cf_t;

typedef struct {
    uint32_t cf : 5;          /* LV_IMG_CF_TRUE_COLOR; other formats are not drawn */
    uint32_t always_zero : 3; /* 0 */
    uint32_t reserved : 2;    /* 0 */
    uint32_t w : 11;
    uint32_t h : 11;
} lv_img_header_t;

/* data: w x h pixels of 2 bytes (lv_color_t in processor byte order), rows from the top without gaps;
 * data_size = w * h * 2. A descriptor is referenced, not copied. */
typedef struct {
    lv_img_header_t header;
    uint32_t data_size;
    const uint8_t* data;
} lv_img_dsc_t;

#define LV_IMG_DECLARE(var_name) extern const lv_img_dsc_t var_name;

enum { LV_IMG_STYLE_MAIN = 0 };
typedef uint8_t lv_img_style_t;

/* An image without source (size 0 x 0) using its parent's style. */
lv_obj_t* lv_img_create(lv_obj_t* parent, const lv_obj_t* copy);
/* src: an lv_img_dsc_t; the object takes the picture's size. A source the library cannot draw (not true
 * colour, data_size short of w x h x 2, or a text where a descriptor belongs) leaves the image empty (0 x 0),
 * as NULL does. */
void lv_img_set_src(lv_obj_t* img, const void* src);
const void* lv_img_get_src(const lv_obj_t* img);
void lv_img_set_style(lv_obj_t* img, lv_img_style_t type, const lv_style_t* style);

#ifdef __cplusplus
}
#endif

#endif /* GFX_LV_IMG_H */
