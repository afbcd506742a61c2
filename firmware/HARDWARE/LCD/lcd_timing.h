/* What one pixel costs the chip on the panel bus: about 120 core cycles a 16-bit word, 106 of them in
 * LCD_ILI9342_Write16BitsData (22 bit-band stores, the bits taken apart, two calls of swWrite8Bits) and the rest
 * in the loop and the flush around it, as the chip image's cycle profile shows
 * (T60_APP --image T60_APP.elf --profile disp_flush --profile LCD_ILI9342_Write16BitsData). The virtual board
 * charges it for every word it hands to the panel at once. */
#pragma once

#define LCD_PIXEL_WORD_CYCLES 120
