/* What one pixel costs on the panel bus, as the virtual board charges it for every word it hands to the panel at
 * once: the 22 pin writes of LCD_ILI9342_Write16BitsData at two core cycles each. The chip spends more: the
 * image's cycle profile counts about 120 cycles a word with the loop around it, 106 of them in the routine
 * (T60_APP --image T60_APP.elf --profile disp_flush --profile LCD_ILI9342_Write16BitsData). */
#pragma once

#define LCD_PIXEL_WORD_CYCLES 44
