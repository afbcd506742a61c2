// Basic value types of the graphics library: coordinates, areas, opacity and the 16-bit RGB 5-6-5 colour.
#ifndef GFX_LV_TYPES_H
#define GFX_LV_TYPES_H

#include <stdbool.h>
#include <stdint.h>

#include "lv_conf.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int16_t lv_coord_t;

/* An inclusive rectangle: x2 and y2 are the last column and row that belong to it. */
typedef struct {
    lv_coord_t x1;
    lv_coord_t y1;
    lv_coord_t x2;
    lv_coord_t y2;
} lv_area_t;

typedef struct {
    lv_coord_t x;
    lv_coord_t y;
} lv_point_t;

/* Result of operations that may invalidate an object (deleting it). */
enum { LV_RES_INV = 0, LV_RES_OK = 1 };
typedef uint8_t lv_res_t;

/* Opacity: 0 transparent to 255 opaque. */
typedef uint8_t lv_opa_t;
enum {
    LV_OPA_TRANSP = 0,
    LV_OPA_0 = 0,
    LV_OPA_10 = 25,
    LV_OPA_20 = 51,
    LV_OPA_30 = 76,
    LV_OPA_40 = 102,
    LV_OPA_50 = 127,
    LV_OPA_60 = 153,
    LV_OPA_70 = 178,
    LV_OPA_80 = 204,
    LV_OPA_90 = 229,
    LV_OPA_100 = 255,
    LV_OPA_COVER = 255
};
#define LV_OPA_MIN 2   /* at or below this nothing is drawn */
#define LV_OPA_MAX 253 /* at or above this a colour covers what lies below */

/* A pixel in the panel's format: RGB 5-6-5 in the processor's byte order (LV_COLOR_16_SWAP is 0). */
typedef union {
    struct {
        uint16_t blue : 5;
        uint16_t green : 6;
        uint16_t red : 5;
    } ch;
    uint16_t full;
} lv_color_t;

/* The 16-bit value of an 8-bit-per-channel colour: the top 5, 6 and 5 bits of red, green and blue. */
#define LV_COLOR_RGB565(r8, g8, b8) \
    ((uint16_t)((((uint16_t)(r8)&0xF8u) << 8) | (((uint16_t)(g8)&0xFCu) << 3) | ((uint16_t)(b8) >> 3)))

static inline lv_color_t lv_color_make(uint8_t r8, uint8_t g8, uint8_t b8) {
    lv_color_t c;
    c.full = LV_COLOR_RGB565(r8, g8, b8);
    return c;
}

/* 0xRRGGBB to a colour. */
static inline lv_color_t lv_color_hex(uint32_t rgb) {
    return lv_color_make((uint8_t)(rgb >> 16), (uint8_t)(rgb >> 8), (uint8_t)rgb);
}

/* Mix of two colours: mix 255 gives c1, 0 gives c2. */
lv_color_t lv_color_mix(lv_color_t c1, lv_color_t c2, uint8_t mix);

/* Hue 0..359, saturation and value 0..100. */
lv_color_t lv_color_hsv_to_rgb(uint16_t h, uint8_t s, uint8_t v);

#define LV_COLOR_WHITE lv_color_make(0xFF, 0xFF, 0xFF)
#define LV_COLOR_BLACK lv_color_make(0x00, 0x00, 0x00)
#define LV_COLOR_GRAY lv_color_make(0x80, 0x80, 0x80)
#define LV_COLOR_RED lv_color_make(0xFF, 0x00, 0x00)
#define LV_COLOR_GREEN lv_color_make(0x00, 0xFF, 0x00)
#define LV_COLOR_BLUE lv_color_make(0x00, 0x00, 0xFF)
#define LV_COLOR_ORANGE lv_color_make(0xFF, 0xA5, 0x00)

/* Area helpers. */
static inline lv_coord_t lv_area_get_width(const lv_area_t* a) {
    return (lv_coord_t)(a->x2 - a->x1 + 1);
}
static inline lv_coord_t lv_area_get_height(const lv_area_t* a) {
    return (lv_coord_t)(a->y2 - a->y1 + 1);
}
void lv_area_set(lv_area_t* area, lv_coord_t x1, lv_coord_t y1, lv_coord_t x2, lv_coord_t y2);
/* The common part of a1 and a2 into res; false (res unspecified) when they do not overlap. */
bool lv_area_intersect(lv_area_t* res, const lv_area_t* a1, const lv_area_t* a2);
/* The smallest area holding both. */
void lv_area_join(lv_area_t* res, const lv_area_t* a1, const lv_area_t* a2);
/* Whether a1 and a2 share at least one pixel. */
bool lv_area_is_on(const lv_area_t* a1, const lv_area_t* a2);
/* Whether inner lies completely inside outer. */
bool lv_area_is_in(const lv_area_t* inner, const lv_area_t* outer);

#ifdef __cplusplus
}
#endif

#endif /* GFX_LV_TYPES_H */
