/*
 * Drives the panel over an 8-bit parallel bus made of single GPIO pins, and draws points, lines,
 * areas and text on it. LCD_Init must run before any drawing: it powers and resets the panel,
 * sends the set-up table and fills lcddev, whose commands and size the drawing calls read. Drawing
 * sends an address, then the memory-write command, then 16-bit colours after BeginPixels. DirFlag,
 * the pins and the controller's address window are shared by all calls, so only one task may draw
 * at a time.
 */
#include "lcd.h"

#include "Algol.h"
#include "font.h"
#include "lcd_timing.h"
#include "stm32f4xx.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"

_lcd_dev lcddev;
// Pen and paper colours for the calls without a colour argument, such as lines, circles and text.
uint16_t POINT_COLOR = BLACK;
uint16_t BACK_COLOR = WHITE;
// The direction last set on the data pins, so that they are reconfigured only on a change. Code
// that turns these pins round must update it too.
volatile uint32_t DirFlag;

namespace {

// The data pins per port: D4..D7 on port A, D0 on port B, D1..D3 on port C.
constexpr uint16_t kDataPinsA = GPIO_Pin_2 | GPIO_Pin_3 | GPIO_Pin_4 | GPIO_Pin_5;
constexpr uint16_t kDataPinsB = GPIO_Pin_14;
constexpr uint16_t kDataPinsC = GPIO_Pin_6 | GPIO_Pin_11 | GPIO_Pin_12;

// The controller's set-up after reset: each command with its parameter bytes.
struct InitCommand {
    uint8_t cmd;
    uint8_t count;
    // Sized for the longest entries, with 15 parameters; only the first count bytes are sent.
    uint8_t data[15];
};
const InitCommand kInitSequence[] = {
    {0xC8, 3, {0xFF, 0x93, 0x42}},  // extended command set on
    {0x36, 1, {0xC8}},              // memory access: rows and columns reversed, BGR
    {0x3A, 1, {0x55}},              // 16 bits per pixel
    {0xC0, 2, {0x13, 0x0E}},        // power control 1
    {0xC1, 1, {0x02}},              // power control 2
    {0xC5, 1, {0xD3}},              // VCOM
    {0xB1, 2, {0x00, 0x1B}},        // frame rate
    {0xB4, 1, {0x02}},              // inversion control
    {0xE0, 15, {0x00, 0x03, 0x08, 0x06, 0x13, 0x09, 0x39, 0x39, 0x48, 0x02, 0x0A, 0x08, 0x17, 0x17, 0x0F}},
    {0xE1, 15, {0x00, 0x28, 0x29, 0x01, 0x0D, 0x03, 0x3F, 0x33, 0x52, 0x04, 0x0F, 0x0E, 0x37, 0x38, 0x0F}},
};
constexpr uint8_t kSleepOut = 0x11;
constexpr uint8_t kDisplayOn = 0x29;
constexpr uint8_t kDisplayOff = 0x28;
constexpr uint8_t kColumnSet = 0x2A;
constexpr uint8_t kRowSet = 0x2B;
constexpr uint8_t kMemoryWrite = 0x2C;
constexpr uint8_t kMemoryAccess = 0x36;

void ConfigurePins(GPIO_TypeDef* port, uint16_t pins, GPIOMode_TypeDef mode, GPIOSpeed_TypeDef speed) {
    GPIO_InitTypeDef init;
    init.GPIO_Pin = pins;
    init.GPIO_Mode = mode;
    init.GPIO_Speed = speed;
    init.GPIO_OType = GPIO_OType_PP;
    init.GPIO_PuPd = GPIO_PuPd_UP;
    GPIO_Init(port, &init);
}

void ConfigureDataPins(GPIOMode_TypeDef mode) {
    ConfigurePins(GPIOA, kDataPinsA, mode, GPIO_Speed_100MHz);
    ConfigurePins(GPIOB, kDataPinsB, mode, GPIO_Speed_100MHz);
    ConfigurePins(GPIOC, kDataPinsC, mode, GPIO_Speed_100MHz);
}

// One complete bus write. isData drives the D/C line: 0 marks a command, 1 a parameter. The byte
// is on the pins before WR rises, because the controller takes it over on that edge.
void WriteByte(uint8_t Data, uint8_t isData) {
    DataPortOutput();
    SW_FSMC_DC = isData;
    SW_FSMC_READ_HIGH;
    SW_FSMC_CS_ENABLE;
    swWrite8Bits(Data);
    SW_FSMC_WRITE_LOW;
    SW_FSMC_WRITE_HIGH;
    SW_FSMC_CS_DISABLE;
}

// Pixel data follows: the pins are outputs, D/C selects data and RD stays high.
void BeginPixels(void) {
    // LCD_ILI9342_Write16BitsData does none of this itself, and a command leaves D/C low, so this
    // must run between the memory-write command and the first pixel.
    DataPortOutput();
    SW_FSMC_DATA_ENABLE;
    SW_FSMC_READ_HIGH;
}

// Pixels to the controller, words[i * stride] for i < count (stride 0 repeats one colour), each through
// LCD_ILI9342_Write16BitsData. The virtual board may take a whole run at once; the chip makes the calls.

void WritePixels(const uint16_t* words, uint32_t count, uint32_t stride) {
    Bus8080WriteWords(BUS8080_PINS(LCD_D0_OUT, LCD_D1_OUT, LCD_D2_OUT, LCD_D3_OUT, LCD_D4_OUT, LCD_D5_OUT,
                                   LCD_D6_OUT, LCD_D7_OUT, SW_FSMC_WR, SW_FSMC_CS),
                      words, count, stride, LCD_ILI9342_Write16BitsData, LCD_PIXEL_WORD_CYCLES);
}

// Both ends are inclusive and go out high byte first: 0 to 319 is sent as 00 00 01 3F.
void WriteAddressPair(uint8_t cmd, uint16_t first, uint16_t last) {
    LCD_ILI9342_CMD(cmd);
    LCD_ILI9342_Write8BitsData(first >> 8);
    LCD_ILI9342_Write8BitsData(first & 0xFF);
    LCD_ILI9342_Write8BitsData(last >> 8);
    LCD_ILI9342_Write8BitsData(last & 0xFF);
}

void WriteAddress(uint8_t cmd, uint16_t value) {
    LCD_ILI9342_CMD(cmd);
    LCD_ILI9342_Write8BitsData(value >> 8);
    LCD_ILI9342_Write8BitsData(value & 0xFF);
}

// The caller must pass a character from space to '~', since the index is not checked here; 'A'
// gives 65 - 32 = 33. For a size without a font the result is null and *bytes stays untouched.
const uint8_t* GlyphOf(uint8_t num, uint8_t size, uint8_t* bytes) {
    const uint8_t index = num - ' ';
    switch (size) {
        case 12:
            *bytes = sizeof asc2_1206[0];
            return asc2_1206[index];
        case 16:
            *bytes = sizeof asc2_1608[0];
            return asc2_1608[index];
        case 24:
            *bytes = sizeof asc2_2412[0];
            return asc2_2412[index];
        default:
            return 0;
    }
}

}  // namespace

/* ---- Bus level ---- */

void DataPortOutput(void) {
    if (DirFlag == LCD_DATA_PORT_OUTPUT) return;
    ConfigureDataPins(GPIO_Mode_OUT);
    // Parks the strobes at their idle level, so the change of direction is not taken for a
    // transfer.
    SW_FSMC_READ_HIGH;
    SW_FSMC_WRITE_HIGH;
    SW_FSMC_CS_DISABLE;
    DirFlag = LCD_DATA_PORT_OUTPUT;
}

void DataPortInput(void) {
    if (DirFlag == LCD_DATA_PORT_INPUT) return;
    // The pins must stop driving before RD goes low, or both sides would drive the same lines.
    ConfigureDataPins(GPIO_Mode_IN);
    SW_FSMC_READ_HIGH;
    SW_FSMC_WRITE_HIGH;
    SW_FSMC_CS_DISABLE;
    DirFlag = LCD_DATA_PORT_INPUT;
}

// The data pins are scattered over three ports, so the bits are set one after another. The byte is
// complete only after the last one; the caller pulses WR afterwards.
void swWrite8Bits(uint8_t Data) {
    LCD_D0_OUT = Data & 1;
    LCD_D1_OUT = (Data >> 1) & 1;
    LCD_D2_OUT = (Data >> 2) & 1;
    LCD_D3_OUT = (Data >> 3) & 1;
    LCD_D4_OUT = (Data >> 4) & 1;
    LCD_D5_OUT = (Data >> 5) & 1;
    LCD_D6_OUT = (Data >> 6) & 1;
    LCD_D7_OUT = (Data >> 7) & 1;
}

uint8_t swRead8Bits(void) {
    uint8_t b = 0;
    b |= (uint8_t)(LCD_D0_IN << 0);
    b |= (uint8_t)(LCD_D1_IN << 1);
    b |= (uint8_t)(LCD_D2_IN << 2);
    b |= (uint8_t)(LCD_D3_IN << 3);
    b |= (uint8_t)(LCD_D4_IN << 4);
    b |= (uint8_t)(LCD_D5_IN << 5);
    b |= (uint8_t)(LCD_D6_IN << 6);
    b |= (uint8_t)(LCD_D7_IN << 7);
    return b;
}

void LCD_ILI9342_CMD(uint8_t Cmd) {
    WriteByte(Cmd, 0);
}

void LCD_ILI9342_Write8BitsData(uint8_t Data) {
    WriteByte(Data, 1);
}

// Sends one pixel as two bytes, high byte first, under a single chip select: 0xF800 goes out as
// F8, then 00.
void LCD_ILI9342_Write16BitsData(uint16_t Data) {
    SW_FSMC_CS_ENABLE;
    swWrite8Bits(Data >> 8);
    SW_FSMC_WRITE_LOW;
    SW_FSMC_WRITE_HIGH;
    swWrite8Bits(Data & 0xFF);
    SW_FSMC_WRITE_LOW;
    SW_FSMC_WRITE_HIGH;
    SW_FSMC_CS_DISABLE;
}

uint8_t LCD_ILI9342_ReadData(void) {
    DataPortInput();
    SW_FSMC_DATA_ENABLE;
    SW_FSMC_WRITE_HIGH;
    SW_FSMC_CS_ENABLE;
    SW_FSMC_READ_LOW;
    // Sampled while RD is low, as the controller drives the pins only then. The port stays an
    // input until the next write turns it round.
    uint8_t b = swRead8Bits();
    SW_FSMC_READ_HIGH;
    SW_FSMC_CS_DISABLE;
    return b;
}

// Selects a rectangle with inclusive corners and opens the memory write; the pixels must follow
// before any other command.
void LCD_ILI9342_SetAddress(uint16_t sx, uint16_t sy, uint16_t ex, uint16_t ey) {
    WriteAddressPair(kColumnSet, sx, ex);
    WriteAddressPair(kRowSet, sy, ey);
    LCD_ILI9342_CMD(kMemoryWrite);
}

void LCD_ILI9342_ClearScreen(uint16_t Color) {
    // Also sets the window back to the whole panel, whose end LCD_SetCursor relies on after
    // LCD_Set_Window has narrowed it.
    LCD_ILI9342_SetAddress(0, 0, LCD_XP - 1, LCD_YP - 1);
    BeginPixels();
    for (uint16_t row = 0; row < LCD_YP; row++) WritePixels(&Color, LCD_XP, 0);
}

/* ---- Controller set-up ---- */

void InitFSMC(void) {
    // The port clocks come first, as pin settings have no effect without them. InitLcdGPIO depends
    // on them too, so InitFSMC must run before ResetLCD.
    RCC_AHB1PeriphClockCmd(
        RCC_AHB1Periph_GPIOA | RCC_AHB1Periph_GPIOB | RCC_AHB1Periph_GPIOC | RCC_AHB1Periph_GPIOD, ENABLE);
    ConfigurePins(GPIOA, kDataPinsA, GPIO_Mode_OUT, GPIO_Speed_100MHz);
    ConfigurePins(GPIOB, kDataPinsB, GPIO_Mode_OUT, GPIO_Speed_100MHz);
    ConfigurePins(GPIOC, GPIO_Pin_3 | GPIO_Pin_4 | GPIO_Pin_5 | kDataPinsC, GPIO_Mode_OUT, GPIO_Speed_100MHz);
    ConfigurePins(GPIOD, GPIO_Pin_2, GPIO_Mode_OUT, GPIO_Speed_100MHz);
}

void InitLcdGPIO(void) {
    ConfigurePins(GPIOB, GPIO_Pin_13 | GPIO_Pin_15, GPIO_Mode_OUT, GPIO_Speed_50MHz);
    ConfigurePins(GPIOC, GPIO_Pin_10, GPIO_Mode_OUT, GPIO_Speed_50MHz);
    LCD_POWER_OFF;
    // The light stays off during set-up; StartStopScreen switches it on once its picture exists.
    LCD_BL_LED_OFF;
}

// Power up, then a clean reset pulse; the scheduler is not running yet, so the waits are busy loops.
void ResetLCD(void) {
    InitLcdGPIO();
    LCD_POWER_ON;
    my_delay_ms(300);
    LCD_RESET_PIN = 1;
    my_delay_ms(50);
    // Reset is active low: high, low for 200 ms, then high again with time to recover before the
    // first command.
    LCD_RESET_PIN = 0;
    my_delay_ms(200);
    LCD_RESET_PIN = 1;
    my_delay_ms(500);
}

void InitLCD(void) {
    InitFSMC();
    ResetLCD();
    for (const InitCommand& c : kInitSequence) {
        LCD_ILI9342_CMD(c.cmd);
        for (uint8_t i = 0; i < c.count; i++) LCD_ILI9342_Write8BitsData(c.data[i]);
    }
    LCD_ILI9342_CMD(kSleepOut);
    // The controller needs time to leave sleep before the display is switched on.
    my_delay_ms(120);
    LCD_ILI9342_CMD(kDisplayOn);
}

void LCD_Init(void) {
    // The id is a constant, not read from the panel.
    lcddev.id = 0x9341;
    InitLCD();
    lcddev.id = 0x9341;
    LCD_Display_Dir(1);
}

// Fills the fields that cursor and text calls use; before this they are zero. Either direction
// gets the same size, and nothing is sent to the panel.
void LCD_Display_Dir(uint8_t dir) {
    lcddev.dir = dir ? 1 : 0;
    lcddev.width = LCD_XP;
    lcddev.height = LCD_YP;
    lcddev.wramcmd = kMemoryWrite;
    lcddev.setxcmd = kColumnSet;
    lcddev.setycmd = kRowSet;
}

// Only the start column and row: the window's end keeps what the controller holds (the whole panel).
void LCD_SetCursor(uint16_t Xpos, uint16_t Ypos) {
    WriteAddress(lcddev.setxcmd, Xpos);
    WriteAddress(lcddev.setycmd, Ypos);
}

void LCD_WriteRAM_Prepare(void) {
    LCD_ILI9342_CMD(kMemoryWrite);
}

// Corners are inclusive, and ex and ey must not lie below sx and sy. color holds the pixels row by
// row: with sx 10 and ex 19 the width is 10, and row 2 starts at color + 20.
void LCD_Color_Fill(uint16_t sx, uint16_t sy, uint16_t ex, uint16_t ey, uint16_t* color) {
    const uint16_t width = ex - sx + 1;
    const uint16_t height = ey - sy + 1;
    for (uint16_t i = 0; i < height; i++) {
        // The window reaches to the panel's edge, not to ex, so each row needs its own start
        // address.
        LCD_SetCursor(sx, sy + i);
        LCD_WriteRAM_Prepare();
        BeginPixels();
        WritePixels(color + (uint32_t)i * width, width, 1);
    }
}

// Takes a size, not an end corner: sx 10 with width 20 ends at column 29. The window stays in
// force for later cursor calls.
void LCD_Set_Window(uint16_t sx, uint16_t sy, uint16_t width, uint16_t height) {
    WriteAddressPair(lcddev.setxcmd, sx, sx + width - 1);
    WriteAddressPair(lcddev.setycmd, sy, sy + height - 1);
}

void LCD_Scan_Dir(uint8_t dir) {
    LCD_ILI9342_CMD(kMemoryAccess);
    // Replaces the whole memory access byte sent at set-up, including its colour order bit.
    LCD_ILI9342_Write8BitsData(dir);
}

void LCD_DisplayOn(void) {
    LCD_ILI9342_CMD(kDisplayOn);
}

void LCD_DisplayOff(void) {
    LCD_ILI9342_CMD(kDisplayOff);
}

// Swaps the two outer 5-bit fields and keeps green: 0xF800 becomes 0x001F. Applying it twice gives
// the input back.
uint16_t LCD_BGR2RGB(uint16_t c) {
    const uint16_t r = (c >> 11) & 0x1F;
    const uint16_t g = (c >> 5) & 0x3F;
    const uint16_t b = c & 0x1F;
    return (uint16_t)((b << 11) | (g << 5) | r);
}

/* ---- Drawing ---- */

void LCD_Fast_DrawPoint(uint16_t x, uint16_t y, uint16_t color) {
    WriteAddress(lcddev.setxcmd, x);
    WriteAddress(lcddev.setycmd, y);
    LCD_ILI9342_CMD(lcddev.wramcmd);
    BeginPixels();
    LCD_ILI9342_Write16BitsData(color);
}

void LCD_DrawPoint(uint16_t x, uint16_t y) {
    LCD_SetCursor(x, y);
    LCD_WriteRAM_Prepare();
    BeginPixels();
    LCD_ILI9342_Write16BitsData(POINT_COLOR);
}

void LCD_Clear(uint16_t color) {
    LCD_ILI9342_ClearScreen(color);
}

// Corners are inclusive; if an end lies before its start, no pixel is written.
void LCD_Fill(uint16_t sx, uint16_t sy, uint16_t ex, uint16_t ey, uint16_t color) {
    // Wider counters than the coordinates, so an end at 0xFFFF still ends the loops.
    for (uint32_t row = sy; row <= ey; row++) {
        LCD_SetCursor(sx, (uint16_t)row);
        LCD_WriteRAM_Prepare();
        BeginPixels();
        for (uint32_t col = sx; col <= ex; col++) LCD_ILI9342_Write16BitsData(color);
    }
}

// Each axis adds its length to an error sum and moves one pixel when the sum exceeds the longer
// length. From (0,0) to (4,2) the points are (0,0) twice, then (1,0), (2,1), (3,1) and (4,2).
void LCD_DrawLine(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
    int32_t dx = (int32_t)x2 - x1;
    int32_t dy = (int32_t)y2 - y1;
    const int32_t incx = dx > 0 ? 1 : (dx < 0 ? -1 : 0);
    const int32_t incy = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
    dx = dx < 0 ? -dx : dx;
    dy = dy < 0 ? -dy : dy;
    const int32_t distance = dx > dy ? dx : dy;
    int32_t xerr = 0, yerr = 0;
    int32_t row = x1, col = y1;
    // The first pass only loads the error sums and moves nothing, so the end point needs the extra
    // pass.
    for (int32_t t = 0; t <= distance + 1; t++) {
        LCD_DrawPoint((uint16_t)row, (uint16_t)col);
        xerr += dx;
        yerr += dy;
        if (xerr > distance) {
            xerr -= distance;
            row += incx;
        }
        if (yerr > distance) {
            yerr -= distance;
            col += incy;
        }
    }
}

void LCD_DrawRectangle(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
    LCD_DrawLine(x1, y1, x2, y1);
    LCD_DrawLine(x1, y1, x1, y2);
    LCD_DrawLine(x1, y2, x2, y2);
    LCD_DrawLine(x2, y1, x2, y2);
}

// Computes one eighth of the circle and mirrors it to the other seven. For r = 3 the pairs (a,b)
// are (0,3), (1,3) and (2,2). The centre must lie at least r from the left and top edges, as
// coordinates are unsigned.
void LCD_Draw_Circle(uint16_t x0, uint16_t y0, uint8_t r) {
    int32_t a = 0, b = r;
    int32_t di = 3 - 2 * (int32_t)r;
    while (a <= b) {
        LCD_DrawPoint(x0 + a, y0 - b);
        LCD_DrawPoint(x0 + b, y0 - a);
        LCD_DrawPoint(x0 + b, y0 + a);
        LCD_DrawPoint(x0 + a, y0 + b);
        LCD_DrawPoint(x0 - a, y0 + b);
        LCD_DrawPoint(x0 - b, y0 + a);
        LCD_DrawPoint(x0 - a, y0 - b);
        LCD_DrawPoint(x0 - b, y0 - a);
        a++;
        // di decides whether b stays or shrinks by one; both updates use the a already increased
        // above.
        if (di < 0) {
            di += 4 * a + 6;
        } else {
            di += 10 + 4 * (a - b);
            b--;
        }
    }
}

// Glyph bytes run down each column, top pixel in the highest bit, then on to the next column. Mode
// 0 paints the gaps in BACK_COLOR; other modes leave them alone. Size 12 uses a byte and a half
// per column.
void LCD_ShowChar(uint16_t x, uint16_t y, uint8_t num, uint8_t size, uint8_t mode) {
    if (num < ' ' || num > '~') return;
    uint8_t bytes = 0;
    const uint8_t* glyph = GlyphOf(num, size, &bytes);
    if (glyph == 0) return;
    const uint16_t y0 = y;
    for (uint8_t t = 0; t < bytes; t++) {
        uint8_t bits = glyph[t];
        for (uint8_t t1 = 0; t1 < 8; t1++) {
            if (bits & 0x80)
                LCD_Fast_DrawPoint(x, y, POINT_COLOR);
            else if (mode == 0)
                LCD_Fast_DrawPoint(x, y, BACK_COLOR);
            bits <<= 1;
            y++;
            if (y >= lcddev.height) return;
            if (y - y0 == size) {  // the column is done; the rest of its last byte is padding
                y = y0;
                x++;
                if (x >= lcddev.width) return;
                break;
            }
        }
    }
}

// n = 0 gives 1. For m = 10 the result fits 32 bits up to n = 9.
uint32_t LCD_Pow(uint8_t m, uint8_t n) {
    uint32_t result = 1;
    while (n--) result *= m;
    return result;
}

// Shows the lowest len digits, right-aligned: 42 with len 4 gives two blanks and 42, while 12345
// with len 3 gives 345. Bit 7 of mode turns the blanks into zeros; bit 0 is handed to
// LCD_ShowChar. len may be at most 10, the limit of LCD_Pow.
void LCD_ShowxNum(uint16_t x, uint16_t y, uint32_t num, uint8_t len, uint8_t size, uint8_t mode) {
    uint8_t shown = 0;
    for (uint8_t t = 0; t < len; t++) {
        const uint8_t digit = (num / LCD_Pow(10, len - t - 1)) % 10;
        const uint16_t cx = x + (size / 2) * t;
        // The last digit is exempt, so that the number 0 still shows one 0.
        if (!shown && t < len - 1) {
            if (digit == 0) {
                LCD_ShowChar(cx, y, (mode & 0x80) ? '0' : ' ', size, mode & 0x01);
                continue;
            }
            shown = 1;
        }
        LCD_ShowChar(cx, y, digit + '0', size, mode & 0x01);
    }
}

void LCD_ShowNum(uint16_t x, uint16_t y, uint32_t num, uint8_t len, uint8_t size) {
    LCD_ShowxNum(x, y, num, len, size, 0);
}

void LCD_ShowString(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t size, const char* p) {
    const uint16_t x0 = x;
    // Held in 32 bits, so that a sum beyond 65535 does not wrap.
    const uint32_t right = (uint32_t)x + width;
    const uint32_t bottom = (uint32_t)y + height;
    // The terminator ends the text, and so does any other character outside the fonts, a line
    // break included.
    while (*p >= ' ' && *p <= '~') {
        // Only the start of a character is tested: with x 0, width 20 and size 16 characters start
        // at 0, 8 and 16, and the third reaches past the width.
        if (x >= right) {
            x = x0;
            y += size;
        }
        if (y >= bottom) break;
        LCD_ShowChar(x, y, (uint8_t)*p, size, 0);
        x += size / 2;
        p++;
    }
}
