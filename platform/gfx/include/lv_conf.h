// Build-time configuration of the graphics library. The values the firmware relies on: 16-bit RGB 5-6-5
// pixels in processor byte order, a 30 ms refresh, a 16 KiB heap of its own, the two Roboto fonts with the
// battery and charge symbols, UTF-8 texts.
#ifndef LV_CONF_H
#define LV_CONF_H

/* Display */
#define LV_HOR_RES_MAX (240)
#define LV_VER_RES_MAX (320)
#define LV_COLOR_DEPTH 16
#define LV_COLOR_16_SWAP 0
#define LV_ANTIALIAS 1
#define LV_DISP_DEF_REFR_PERIOD 30 /* ms between two refreshes of the invalidated areas */
#define LV_DPI 60
#define LV_INV_BUF_SIZE 32 /* invalidated areas kept before the whole screen is redrawn */

/* Memory: the library's own heap holds every object and every label's copy of its text */
#define LV_MEM_CUSTOM 0
#define LV_MEM_SIZE (16U * 1024U)
#define LV_MEM_AUTO_DEFRAG 1

/* Input */
#define LV_INDEV_DEF_READ_PERIOD 30 /* ms between two reads of an input device */

/* Time base: fed by lv_tick_inc() from a 1 ms interrupt */
#define LV_TICK_CUSTOM 0

/* Logging, GPU, file system */
#define LV_USE_LOG 0
#define LV_USE_GPU 0
#define LV_USE_FILESYSTEM 0

/* Images */
#define LV_IMG_CACHE_DEF_SIZE 1

/* Fonts */
#define LV_FONT_ROBOTO_12 0
#define LV_FONT_ROBOTO_16 1
#define LV_FONT_ROBOTO_22 1
#define LV_FONT_ROBOTO_28 0
#define LV_FONT_UNSCII_8 0
#define LV_FONT_DEFAULT &lv_font_roboto_16

/* Text */
#define LV_TXT_ENC_ASCII 1
#define LV_TXT_ENC_UTF8 2
#define LV_TXT_ENC LV_TXT_ENC_UTF8
#define LV_TXT_COLOR_CMD "#"

/* Themes */
#define LV_USE_THEME_NIGHT 1
#define LV_THEME_LIVE_UPDATE 1

/* Object types */
#define LV_USE_CONT 1
#define LV_USE_IMG 1
#define LV_USE_LABEL 1

#endif /* LV_CONF_H */
