// Symbol glyphs as UTF-8 strings; the fonts hold them.
#ifndef GFX_LV_SYMBOL_H
#define GFX_LV_SYMBOL_H

#define LV_SYMBOL_BATTERY_FULL "\xef\x89\x80"  /* U+F240 */
#define LV_SYMBOL_BATTERY_3 "\xef\x89\x81"     /* U+F241 */
#define LV_SYMBOL_BATTERY_2 "\xef\x89\x82"     /* U+F242 */
#define LV_SYMBOL_BATTERY_1 "\xef\x89\x83"     /* U+F243 */
#define LV_SYMBOL_BATTERY_EMPTY "\xef\x89\x84" /* U+F244 */
#define LV_SYMBOL_CHARGE "\xef\x83\xa7"        /* U+F0E7 */

#endif /* GFX_LV_SYMBOL_H */
