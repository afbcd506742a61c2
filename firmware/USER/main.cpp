#include "main.h"

#include "ADC.h"
#include "Algol.h"
#include "Beep.h"
#include "Clock.h"
#include "DFF_25x00.h"
#include "Keyboard.h"
#include "LED.h"
#include "RF_Transmit.h"
#include "SPI.h"
#include "UART.h"
#include "UserGlobals.h"
#include "UserSys.h"
#include "delay.h"
#include "gui_app.h"
#include "lcd.h"
#include "lv_port_disp.h"
#include "lv_port_indev.h"
#include "lvgl.h"
#include "event_groups.h"
#include "misc.h"
#include "stm32f4xx.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_iwdg.h"
#include "stm32f4xx_rcc.h"

TaskHandle_t StartTask_Handler;
TaskHandle_t LittleVGL_Task_Handler;
TaskHandle_t DisplayTask_Handler;
TaskHandle_t KeyboardTask_Handler;
TaskHandle_t Led0Task_Handler;
TaskHandle_t UartTask_Handler;
TaskHandle_t RF433_Task_Handler;

/* Passes of the UART task; every tenth feeds the buzzer and the watchdog. */
static uint32_t TickCnt;

/* Passes of the power-key loop before start-up carries on without a held key. */
#define POWER_KEY_HOLD_PASSES 100000
/* One pass costs the chip about 312 core cycles (the key read, SystemPowerOff with its GPIO_Init over all 16
 * pins, the loop), as the chip image's cycle profile shows (T60_APP --image T60_APP.elf --profile
 * SystemCls::SystemPowerOff); the virtual board charges its 12 register accesses as they happen, and the
 * plain code's cycles here. */
#define POWER_KEY_PASS_PLAIN_CYCLES 288
/* From this upload state on, keys and screen are frozen and their tasks only sleep. */
#define IAP_TASKS_BACK_OFF 3

int main(void) {
    Keyboard.Init();

    // Switched on by the key, the key is still held and the first read leaves. Otherwise keep releasing the
    // latch: that removes the supply unless something else feeds the unit.
    for (uint32_t pass = 0; pass < POWER_KEY_HOLD_PASSES; pass++) {
        if (KEY_POWER_IN) break;
        Sys.SystemPowerOff();
        CHARGE_CYCLES(POWER_KEY_PASS_PLAIN_CYCLES);
    }
    Sys.SystemPowerOn();

    SCB->VTOR = FLASH_BASE;
    HSI_Init(16, 200, 2, 7);
    delay_init(100);
    NVIC_PriorityGroupConfig(NVIC_PriorityGroup_4);
    Uart.Init(UART0_BPS);
    InitGPIO();
    InitParameter();
    LCD_Init();
    Keyboard.Init();  // again, now that the restored screen is known
    Adc.Init();
    Beep.Init(2000);
    lv_init();
    lv_port_disp_init();
    lv_port_indev_init();

    xTaskCreate(start_task, "start_task", 256, NULL, 1, &StartTask_Handler);
    vTaskStartScheduler();
    return 0;
}

void InitGPIO(void) {
    GPIO_InitTypeDef GPIO_InitStructure;

    // PA8: charger status, low while charging.
    RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOA, ENABLE);
    GPIO_InitStructure.GPIO_Pin = GPIO_Pin_8;
    GPIO_InitStructure.GPIO_Mode = GPIO_Mode_IN;
    GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
    GPIO_InitStructure.GPIO_OType = GPIO_OType_PP;
    GPIO_InitStructure.GPIO_PuPd = GPIO_PuPd_UP;
    GPIO_Init(GPIOA, &GPIO_InitStructure);

    Sys.SystemPowerOn();
    RF433.PowerOn();
}

void InitParameter(void) {
    U0_Iap_Flag = 0;
    TestLampFlag = 0;
    SosFlag = 0;
    FlashLampFlag = 0;
    SystemSecondCnt = 0;
    FreeRTOSRunTimeTicks = 0;

    Sys.SystemPowerOn();
    my_delay_ms(100);
    SPI.Init();
    my_delay_ms(10);
    uint8_t id[16];
    DFF.JugeModel(id);
    RF433.InitRF433();
    Sys.ReadParameterFromNorFlash();

    // Come back the way the unit was switched off.
    if (PowerOffMode == 0) {
        // By the power key: start on the power-on text; releasing the key switches the light bar on to the
        // saved mode.
        PowerKeyStatus = 1;
        ScreenStatus = SaveScreenStatus;
        PreScreenStatus = ScreenStatus;
        ScreenStatus = eFLASH_MODE_18_POWER_ON_TEXT;
    } else if (PowerOffMode == AUTO_TURN_OFF_FLAG) {
        // Automatically: straight back into the saved mode.
        PowerKeyStatus = 4;
        if (SaveScreenStatus >= eFLASH_MODE_MIN_VALID && SaveScreenStatus <= eFLASH_MODE_MAX_VALID)
            ScreenStatus = SaveScreenStatus;
    }
    if (SaveScreenStatus > eFLASH_MODE_MAX_VALID) ScreenStatus = eFLASH_MODE_17_TURN_OFF_LED;
}

void start_task(void* pvParameters) {
    (void)pvParameters;

    // No new task runs before all six exist and the event group is there.
    taskENTER_CRITICAL();
    EventGroupHandleForKeyboard = xEventGroupCreate();
    xTaskCreate(LittleVGL_task, "little_vgl_task", 1024, NULL, 4, &LittleVGL_Task_Handler);
    xTaskCreate(display_task, "display_task", 1024, NULL, 5, &DisplayTask_Handler);
    xTaskCreate(Keyboard_task, "Keyboard_task", 256, NULL, 2, &KeyboardTask_Handler);
    // The LED and UART tasks have room for the kernel's assertion report on top of their deepest calls: it
    // prints through the C library on the task's stack (tools/stack_report gives the worst cases).
    xTaskCreate(led0_task, "led0_task", 256, NULL, 3, &Led0Task_Handler);
    xTaskCreate(Uart_task, "Uart_task", 384, NULL, 6, &UartTask_Handler);
    xTaskCreate(RF433_task, "RF433_task", 256, NULL, 7, &RF433_Task_Handler);
    taskEXIT_CRITICAL();

    Sys.CheckResetSource();
    vTaskDelay(100);
    Sys.PrintClockFreq();
    vTaskDelay(100);
    Uart.puts("Sys starting,create 6 tasks ......\r\n");
    vTaskDelay(50);
    Sys.ReadID_IP();
    vTaskDelay(50);

    // Independent watchdog: 32 kHz / 32 counts 4096 ms to expiry after each reload.
    IWDG_WriteAccessCmd(IWDG_WriteAccess_Enable);
    IWDG_SetPrescaler(IWDG_Prescaler_32);
    IWDG_SetReload(0xFFF);
    IWDG_WriteAccessCmd(IWDG_WriteAccess_Disable);
    IWDG_Enable();

    LCD_BL_LED_ON;
    vTaskDelete(StartTask_Handler);
}

void LittleVGL_task(void* pvParameters) {
    (void)pvParameters;
    TickType_t wake = xTaskGetTickCount();
    for (;;) {
        TMC.VGL = 0;
        if (U0_Iap_Flag >= IAP_TASKS_BACK_OFF) {
            vTaskDelay(1000);
            wake = xTaskGetTickCount();  // no burst of catch-up passes when the upload ends
        } else {
            vTaskDelayUntil(&wake, 1);
            GuiLock();  // never while the display task is between two of its waits
            lv_task_handler();
            GuiUnlock();
        }
    }
}

void display_task(void* pvParameters) {
    (void)pvParameters;
    for (;;) {
        TMC.Disp = 0;
        if (U0_Iap_Flag >= IAP_TASKS_BACK_OFF) {
            vTaskDelay(1000);
        } else {
            vTaskDelay(20);
            Gui.TaskDisp();
        }
    }
}

void Keyboard_task(void* pvParameters) {
    (void)pvParameters;
    TickType_t wake = xTaskGetTickCount();
    for (;;) {
        TMC.Keyboard = 0;
        if (U0_Iap_Flag >= IAP_TASKS_BACK_OFF) {
            vTaskDelay(1000);
            wake = xTaskGetTickCount();  // no burst of catch-up scans when the upload ends
        } else {
            vTaskDelayUntil(&wake, 10);
            Keyboard.ScanKeyboard();
            if (PowerKeyStatus == 1) Sys.SystemPowerOn();
        }
    }
}

/* One flash of the SOS lamp: lit for onMs, then dark for offMs. */
static void SosLampFlash(TickType_t onMs, TickType_t offMs) {
    LedTurnOnSOS();
    vTaskDelay(onMs);
    LedTurnOffSOS();
    vTaskDelay(offMs);
}

void led0_task(void* pvParameters) {
    (void)pvParameters;
    for (;;) {
        TMC.Led = 0;
        if (SosFlag != 0) {
            // S-O-S in 6.6 s; the monitor counter is cleared at least every 2.1 s on the way.
            SosLampFlash(200, 200);
            SosLampFlash(200, 200);
            SosLampFlash(200, 500);
            TMC.Led = 0;
            SosLampFlash(400, 200);
            SosLampFlash(400, 200);
            SosLampFlash(400, 500);
            TMC.Led = 0;
            SosLampFlash(200, 200);
            SosLampFlash(200, 200);
            TMC.Led = 0;
            LedTurnOnSOS();
            vTaskDelay(200);
            LedTurnOffSOS();
            for (uint8_t i = 0; i < 5; i++) {
                TMC.Led = 0;
                vTaskDelay(400);
            }
        } else if (FlashLampFlag == 1) {
            LedTurnOnSOS();
            vTaskDelay(500);
        } else if (TestLampFlag == 1) {
            SosLampFlash(500, 500);
        } else {
            LedTurnOffSOS();
            vTaskDelay(100);
            Adc.eTaskADC();
        }
    }
}

void Uart_task(void* pvParameters) {
    (void)pvParameters;
    TickType_t wake = xTaskGetTickCount();
    for (;;) {
        TickCnt++;
        vTaskDelayUntil(&wake, 10);
        Uart.eTaskReceiveOK();
        Uart.PopAlignmentSend();
        if (TickCnt % 10 == 0) {
            Beep.eTaskBeep();
            IWDG_ReloadCounter();  // the only regular reload of the watchdog
        }
        TMC.Uart = 0;
    }
}

void RF433_task(void* pvParameters) {
    (void)pvParameters;
    for (;;) {
        vTaskDelay(100);
        RF433.SetTransmitDataAndStart();
        RF433.DisableTransmitTimer();
        TMC.RF433 = 0;
    }
}
