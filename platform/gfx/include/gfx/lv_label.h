// Labels: UTF-8 text in the style's font and colour, "\n" breaking lines. The object's size follows its text.
// With recolouring on, "#RRGGBB " (six hexadecimal digits and a blank) starts a colour and the next "#" ends
// it, so "##" ends one colour and may start the next; the commands take no room. A "#" that neither ends a
// colour nor starts a valid command is drawn as it is.
#ifndef GFX_LV_LABEL_H
#define GFX_LV_LABEL_H

#include "gfx/lv_obj.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { LV_LABEL_STYLE_MAIN = 0 };
typedef uint8_t lv_label_style_t;

/* A label with the text "Text", using its parent's style; no body is drawn behind the text. */
lv_obj_t* lv_label_create(lv_obj_t* parent, const lv_obj_t* copy);
/* The label keeps its own copy of text in the library's heap; if that copy cannot be made the label keeps its
 * old text. NULL re-measures the current text. */
void lv_label_set_text(lv_obj_t* label, const char* text);
/* The label's text ("" for NULL). */
const char* lv_label_get_text(const lv_obj_t* label);
void lv_label_set_recolor(lv_obj_t* label, bool en);
bool lv_label_get_recolor(const lv_obj_t* label);
/* Whether the style's body is drawn behind the text (default false). */
void lv_label_set_body_draw(lv_obj_t* label, bool en);
void lv_label_set_style(lv_obj_t* label, lv_label_style_t type, const lv_style_t* style);

#ifdef __cplusplus
}
#endif

#endif /* GFX_LV_LABEL_H */
