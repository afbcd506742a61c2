// Themes: the styles new objects get. The night theme has a dark screen and panels tinted by a hue.
#ifndef GFX_LV_THEME_H
#define GFX_LV_THEME_H

#include "gfx/lv_style.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    struct {
        lv_style_t* scr;   /* screens */
        lv_style_t* bg;    /* a background (the same as the screen's) */
        lv_style_t* panel; /* plain objects */
        lv_style_t* cont;  /* containers */
    } style;
} lv_theme_t;

/* The night theme for hue 0..359 with font (NULL: LV_FONT_DEFAULT). The theme lives in static storage; a new
 * call changes its styles (redrawing objects that use them). */
lv_theme_t* lv_theme_night_init(uint16_t hue, const lv_font_t* font);
/* New objects take their styles from th; screens that use a theme's screen style or the built-in screen style
 * change to th's screen style at once (LV_THEME_LIVE_UPDATE). */
void lv_theme_set_current(lv_theme_t* th);
lv_theme_t* lv_theme_get_current(void);

#ifdef __cplusplus
}
#endif

#endif /* GFX_LV_THEME_H */
