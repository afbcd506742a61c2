// Styles: how an object's body, text and picture are drawn. Objects point at a style, they do not copy it, so
// a style must outlive the objects using it; after changing a style in place, lv_obj_report_style_mod()
// redraws its users.
#ifndef GFX_LV_STYLE_H
#define GFX_LV_STYLE_H

#include "gfx/lv_font.h"
#include "gfx/lv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    struct {
        lv_color_t main_color; /* top row of the body */
        lv_color_t grad_color; /* bottom row: a vertical gradient in between */
        lv_opa_t opa;          /* of the whole body; LV_OPA_TRANSP draws no body */
        struct {
            lv_color_t color;
            lv_coord_t width; /* pixels inside the object's edge; 0 for none */
            lv_opa_t opa;
        } border;
    } body;
    struct {
        lv_color_t color; /* of text outside colour commands */
        const lv_font_t* font;
        lv_coord_t letter_space; /* extra pixels after each letter */
        lv_coord_t line_space;   /* extra pixels between lines */
        lv_opa_t opa;
    } text;
    struct {
        lv_color_t color; /* recolouring target */
        lv_opa_t intense; /* 0 keeps the picture's colours, 255 paints it all in image.color */
        lv_opa_t opa;     /* the picture's opacity over what lies below */
    } image;
} lv_style_t;

/* Built-in styles (set up by lv_init). */
extern lv_style_t lv_style_scr;         /* a screen: white body, dark text */
extern lv_style_t lv_style_plain;       /* a white body, dark text */
extern lv_style_t lv_style_plain_color; /* a blue body, light text: the default of new objects */
extern lv_style_t lv_style_pretty;      /* a light grey gradient body with a border */
extern lv_style_t lv_style_transp;      /* no body; text and pictures as in lv_style_plain */

void lv_style_copy(lv_style_t* dest, const lv_style_t* src);

#ifdef __cplusplus
}
#endif

#endif /* GFX_LV_STYLE_H */
