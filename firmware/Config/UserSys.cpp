#include "UserSys.h"

#include <string.h>

#include "Algol.h"
#include "ConstCode.h"
#include "Keyboard.h"
#include "RTC.h"
#include "UART.h"
#include "UserGlobals.h"
#include "stm32f4xx.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"
#include "stm32f4xx_usart.h"

SystemCls Sys;

/* Checks in this run that found a hung task; the unit resets at the sixth. */
static uint8_t ResetFlag;
/* Byte 7, the blank, becomes the code of the hung task. */
static const char Tackerrorcode[12] = "\r\nTCOVT \r\n";
static char sOEM_ID[LEN_OEM_ID];

/* A counter above this many seconds: the task has not passed for too long. */
#define TASK_MONITOR_LIMIT 5
/* Checks that found a hung task before the one that resets. */
#define TASK_MONITOR_RESETS 5

void SystemCls::SystemPowerOn(void) {
    GPIO_InitTypeDef GPIO_InitStructure;

    RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOA | RCC_AHB1Periph_GPIOB, ENABLE);

    GPIO_InitStructure.GPIO_Pin = GPIO_Pin_15;
    GPIO_InitStructure.GPIO_Mode = GPIO_Mode_OUT;
    GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
    GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
    GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_UP;
    GPIO_Init(GPIOA, &GPIO_InitStructure);
    GPIO_Init(GPIOB, &GPIO_InitStructure);

    GPIO_InitStructure.GPIO_Pin = GPIO_Pin_8;
    GPIO_InitStructure.GPIO_Mode = GPIO_Mode_IN;
    GPIO_Init(GPIOA, &GPIO_InitStructure);

    GPIO_ResetBits(GPIOA, GPIO_Pin_15);
    GPIO_ResetBits(GPIOB, GPIO_Pin_15);
}

void SystemCls::SystemPowerOff(void) {
    GPIO_InitTypeDef GPIO_InitStructure;

    RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOA, ENABLE);
    GPIO_SetBits(GPIOA, GPIO_Pin_15);

    // The latch line floats: the supply goes unless the power key or a charger still feeds the unit.
    GPIO_InitStructure.GPIO_Pin = GPIO_Pin_8 | GPIO_Pin_15;
    GPIO_InitStructure.GPIO_Mode = GPIO_Mode_IN;
    GPIO_InitStructure.GPIO_OType = GPIO_OType_OD;
    GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
    GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_NOPULL;
    GPIO_Init(GPIOA, &GPIO_InitStructure);
}

void SystemCls::CheckResetSource(void) {
    // Bits 31..26 of RCC_CSR, from the low-power flag down to the pin flag; the brown-out flag is left out.
    uint8_t v = (uint8_t)((RCC->CSR >> 26) & 0x3F);
    const char* text;
    switch (v) {
        case 0x01:
            text = "\r\nReset Pin Reset\r\n";
            break;
        case 0x02:
            text = "\r\nPower On Reset\r\n";
            break;
        case 0x03:
            text = "\r\nPowerOn ResetPin\r\n";
            break;
        case 0x04:
        case 0x05:
            text = "\r\nSoft Reset\r\n";
            break;
        case 0x08:
        case 0x09:
            text = "\r\nI Watchdog Reset\r\n";
            break;
        case 0x10:
        case 0x11:
            text = "\r\nW Watchdog Reset\r\n";
            break;
        case 0x20:
        case 0x21:
            text = "\r\nLow Power Reset\r\n";
            break;
        default:
            text = "\r\nDon't know reason Reset\r\n";
            break;
    }
    RCC_ClearFlag();  // the next report speaks of the next reset only
    Uart.puts(text);
}

static void PutFrequencyLine(const char* label, uint32_t hz) {
    char digits[11];
    Int2Str(hz, digits);
    Uart.puts(label);
    Uart.puts(digits);
    Uart.puts("\r\n");
}

void SystemCls::PrintClockFreq(void) {
    RCC_ClocksTypeDef clocks;
    RCC_GetClocksFreq(&clocks);
    Uart.puts("\nSystem frequency:\r\n");
    PutFrequencyLine("SYSCLK:", clocks.SYSCLK_Frequency);
    PutFrequencyLine("HCLK:", clocks.HCLK_Frequency);
    PutFrequencyLine("PCLK1:", clocks.PCLK1_Frequency);
    PutFrequencyLine("PCLK2:", clocks.PCLK2_Frequency);
}

void SystemCls::ReadID_IP(void) {
    char text[32];
    SetBufferValue(sOEM_ID, sizeof(sOEM_ID), 0);
    SetBufferValue(text, sizeof(text), 0);

    // The device identity: the first 8 bytes of the chip's unique ID, in address order, as 16 hex digits.
    for (uint8_t i = 0; i < 8; i++)
        ByteToHexChar((uint8_t)(UID->ID[i / 4] >> (8 * (i % 4))), &sOEM_ID[2 * i]);
    sOEM_ID[16] = 0;
    sOEM_ID[17] = 0;
    Uart.puts("Device ID:");
    Uart.puts(sOEM_ID);
    Uart.puts("\r\n");

    Uart.puts(pconstModelVersion);
    Uart.puts(pCompileDate);
    Uart.puts(" ");
    Uart.puts(pCompileTime);
    Uart.puts(" ");
    Int2Str(*pCompileDT, text);
    Uart.puts(text);
    Uart.puts("\r\n");
}

void SystemCls::GetVersion(char* p) {
    // The model field holds 16 bytes; at most 15 characters are taken, so an unterminated field cannot run
    // on.
    uint8_t n = 0;
    while (n < 15 && pModel[n] != 0) {
        p[n] = pModel[n];
        n++;
    }
    p[n++] = ',';
    Int32ToDecChar(*pHardVersion, &p[n]);
    n = (uint8_t)(n + strlen(&p[n]));
    p[n++] = ',';
    Int32ToDecChar(*pSoftVersion, &p[n]);
    n = (uint8_t)(n + strlen(&p[n]));
    p[n++] = ',';
    Int32ToDecChar(Rtc.KeilDateTimeToSecond(pCompileDate, pCompileTime), &p[n]);
}

void SystemCls::TaskMonitor(void) {
    SystemSecondCnt = SystemSecondCnt + 1;
    TotalSystemSecondCnt = TotalSystemSecondCnt + 1;
    if (SystemSecondCnt < 10) Keyboard.PowerOnKeyTransmitData();

    TMC.VGL = TMC.VGL + 1;
    TMC.Disp = TMC.Disp + 1;
    TMC.Keyboard = TMC.Keyboard + 1;
    TMC.Led = TMC.Led + 1;
    TMC.Uart = TMC.Uart + 1;
    TMC.RF433 = TMC.RF433 + 1;

    if (U0_Iap_Flag != 0) return;  // no task is judged while an upload is negotiated or running

    char code = 0;
    if (TMC.VGL > TASK_MONITOR_LIMIT) code = '1';
    if (TMC.Disp > TASK_MONITOR_LIMIT) code = '2';
    if (TMC.Keyboard > TASK_MONITOR_LIMIT) code = '3';
    if (TMC.Led > TASK_MONITOR_LIMIT) code = '4';
    if (TMC.RF433 > TASK_MONITOR_LIMIT) code = '5';
    if (TMC.Uart > TASK_MONITOR_LIMIT) code = '6';
    if (code == 0) return;

    ResetFlag++;
    if (ResetFlag > TASK_MONITOR_RESETS) {
        char report[sizeof(Tackerrorcode)];
        memcpy(report, Tackerrorcode, sizeof(report));
        report[7] = code;
        // Straight into the transmitter: the send queue is served by a task, which may be the one that hangs.
        for (uint8_t i = 0; i < 10; i++) {
            USART_SendData(USART1, (uint8_t)report[i]);
            Delay_mS(50);
        }
        DisableIRQ();
        NVIC_SystemReset();
    }
}

extern "C" void TaskMonitorForC(void) {
    Sys.TaskMonitor();
}

extern "C" void DisableIRQ(void) {
    __disable_irq();
}
