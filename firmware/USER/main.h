/* Start-up of the remote and its task set: main brings the board up, the start task creates the six working
 * tasks and reports, and from then on all work happens in these tasks and three interrupts. */
#pragma once
#include "FreeRTOS.h"
#include "task.h"

extern TaskHandle_t StartTask_Handler;
extern TaskHandle_t LittleVGL_Task_Handler;
extern TaskHandle_t DisplayTask_Handler;
extern TaskHandle_t KeyboardTask_Handler;
extern TaskHandle_t Led0Task_Handler;
extern TaskHandle_t UartTask_Handler;
extern TaskHandle_t RF433_Task_Handler;

void InitGPIO(void);
void InitParameter(void);

void start_task(void* pvParameters);
void LittleVGL_task(void* pvParameters);
void display_task(void* pvParameters);
void Keyboard_task(void* pvParameters);
void led0_task(void* pvParameters);
void Uart_task(void* pvParameters);
void RF433_task(void* pvParameters);
