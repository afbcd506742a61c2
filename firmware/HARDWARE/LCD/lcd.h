/* The 320 x 240 TFT panel with its ILI9342 controller on an 8-bit 8080-type bus driven in software: every
 * data bit and every control line is a general-purpose output written one at a time (the pins have no
 * external memory controller). LCD_Init brings the controller up once before the scheduler starts; afterwards
 * the graphics port writes rectangles of 16-bit pixels with LCD_Color_Fill. The simple drawing routines
 * (points, lines, rectangles, circles, ASCII text) draw with POINT_COLOR and BACK_COLOR.
 *
 * Not reentrant: one operation must end before the next starts (the control lines and DirFlag are shared). */
#pragma once
#include <stdint.h>

#include "bitband.h"

/* The bus is bit-banged on general-purpose pins. */
#define SOFT_SIMULATE_FSMC 1

/* ---- Pins ---- */
/* Data D0..D7: PB14, PC6, PC11, PC12, PA2, PA3, PA4, PA5. */
#define LCD_D0_OUT PBout(14)
#define LCD_D1_OUT PCout(6)
#define LCD_D2_OUT PCout(11)
#define LCD_D3_OUT PCout(12)
#define LCD_D4_OUT PAout(2)
#define LCD_D5_OUT PAout(3)
#define LCD_D6_OUT PAout(4)
#define LCD_D7_OUT PAout(5)
#define LCD_D0_IN PBin(14)
#define LCD_D1_IN PCin(6)
#define LCD_D2_IN PCin(11)
#define LCD_D3_IN PCin(12)
#define LCD_D4_IN PAin(2)
#define LCD_D5_IN PAin(3)
#define LCD_D6_IN PAin(4)
#define LCD_D7_IN PAin(5)

#define SW_FSMC_WR PDout(2) /* write strobe: the controller latches on the rising edge */
#define SW_FSMC_DC PCout(3) /* 0 command, 1 data */
#define SW_FSMC_CS PCout(4)
#define SW_FSMC_RD PCout(5)
#define LCD_RESET_PIN PCout(10) /* active low */
#define LCD_LED PBout(13)       /* back-light, active low */
#define LCD_POWER PBout(15)     /* panel power switch, active low */

#define SW_FSMC_WRITE_LOW (SW_FSMC_WR = 0)
#define SW_FSMC_WRITE_HIGH (SW_FSMC_WR = 1)
#define SW_FSMC_CMD_ENABLE (SW_FSMC_DC = 0)
#define SW_FSMC_DATA_ENABLE (SW_FSMC_DC = 1)
#define SW_FSMC_CS_ENABLE (SW_FSMC_CS = 0)
#define SW_FSMC_CS_DISABLE (SW_FSMC_CS = 1)
#define SW_FSMC_READ_LOW (SW_FSMC_RD = 0)
#define SW_FSMC_READ_HIGH (SW_FSMC_RD = 1)

#define LCD_BL_LED_ON (LCD_LED = 0)
#define LCD_BL_LED_OFF (LCD_LED = 1)
#define LCD_POWER_ON (LCD_POWER = 0)
#define LCD_POWER_OFF (LCD_POWER = 1)

/* DirFlag: the data pins are outputs (170), inputs (85), or not set yet (anything else). */
#define LCD_DATA_PORT_OUTPUT 170
#define LCD_DATA_PORT_INPUT 85

/* ---- Panel ---- */
#define LCD_XP 320
#define LCD_YP 240

/* Memory access control values (command 0x36, bits 7..5) for the scan directions. */
#define L2R_U2D (0 << 5)
#define L2R_D2U (1 << 5)
#define R2L_U2D (2 << 5)
#define R2L_D2U (3 << 5)
#define U2D_L2R (4 << 5)
#define U2D_R2L (5 << 5)
#define D2U_L2R (6 << 5)
#define D2U_R2L (7 << 5)
#define DFT_SCAN_DIR (D2U_L2R | 0x02)

/* RGB 5-6-5 colours. */
#define WHITE 0xFFFF
#define BLACK 0x0000
#define BLUE 0x001F
#define BRED 0XF81F
#define GRED 0XFFE0
#define GBLUE 0X07FF
#define RED 0xF800
#define MAGENTA 0xF81F
#define GREEN 0x07E0
#define CYAN 0x7FFF
#define YELLOW 0xFFE0
#define BROWN 0XBC40
#define BRRED 0XFC07
#define GRAY 0X8430

typedef struct {
    uint16_t width;
    uint16_t height;
    uint16_t id;
    uint8_t dir;
    uint16_t wramcmd;
    uint16_t setxcmd;
    uint16_t setycmd;
} _lcd_dev;

extern _lcd_dev lcddev;
extern uint16_t POINT_COLOR;
extern uint16_t BACK_COLOR;
extern volatile uint32_t DirFlag;

/* ---- Bus level ---- */
void DataPortOutput(void);
void DataPortInput(void);
void swWrite8Bits(uint8_t Data);
uint8_t swRead8Bits(void);
void LCD_ILI9342_CMD(uint8_t Cmd);
void LCD_ILI9342_Write8BitsData(uint8_t Data);
/* The caller has set the data pins to output, D/C = 1 and RD = 1. */
void LCD_ILI9342_Write16BitsData(uint16_t Data);
uint8_t LCD_ILI9342_ReadData(void);
void LCD_ILI9342_SetAddress(uint16_t sx, uint16_t sy, uint16_t ex, uint16_t ey);
void LCD_ILI9342_ClearScreen(uint16_t Color);
#define LCD_WR_REG(reg) LCD_ILI9342_CMD((uint8_t)(reg))
#define LCD_WR_DATA(data) LCD_ILI9342_Write8BitsData((uint8_t)(data))
#define LCD_RD_DATA() LCD_ILI9342_ReadData()

/* ---- Controller set-up ---- */
void InitFSMC(void);
void InitLcdGPIO(void);
void ResetLCD(void);
void InitLCD(void);
void LCD_Init(void);
void LCD_Display_Dir(uint8_t dir);
void LCD_SetCursor(uint16_t Xpos, uint16_t Ypos);
void LCD_WriteRAM_Prepare(void);
/* The rectangle (sx, sy)..(ex, ey), corners included, from a buffer of its pixels row by row. */
void LCD_Color_Fill(uint16_t sx, uint16_t sy, uint16_t ex, uint16_t ey, uint16_t* color);
void LCD_Set_Window(uint16_t sx, uint16_t sy, uint16_t width, uint16_t height);
void LCD_Scan_Dir(uint8_t dir);
void LCD_DisplayOn(void);
void LCD_DisplayOff(void);
uint16_t LCD_BGR2RGB(uint16_t c);

/* ---- Drawing ---- */
void LCD_DrawPoint(uint16_t x, uint16_t y);
void LCD_Fast_DrawPoint(uint16_t x, uint16_t y, uint16_t color);
void LCD_Clear(uint16_t color);
void LCD_Fill(uint16_t sx, uint16_t sy, uint16_t ex, uint16_t ey, uint16_t color);
void LCD_DrawLine(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
void LCD_DrawRectangle(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
void LCD_Draw_Circle(uint16_t x0, uint16_t y0, uint8_t r);
/* Character num (32..126) of the font of height size (12, 16 or 24); mode 0 opaque, 1 transparent. */
void LCD_ShowChar(uint16_t x, uint16_t y, uint8_t num, uint8_t size, uint8_t mode);
uint32_t LCD_Pow(uint8_t m, uint8_t n);
void LCD_ShowNum(uint16_t x, uint16_t y, uint32_t num, uint8_t len, uint8_t size);
/* mode bit 7: leading zeros as "0"; bit 0: transparent. */
void LCD_ShowxNum(uint16_t x, uint16_t y, uint32_t num, uint8_t len, uint8_t size, uint8_t mode);
void LCD_ShowString(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t size, const char* p);
