/*
 * Switches two groups of port lines by rewriting their pin mode on each call, so no state is kept
 * here and no set-up call has to come first. Each switching function enables its port clock before
 * it touches the port, because writes to an unclocked port are lost.
 */
#include "LED.h"

#include "stm32f4xx.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"

// The structure is a local without initial values, so each of its fields is assigned before
// GPIO_Init reads it.
static void ConfigureLines(GPIO_TypeDef* port, uint16_t pins, GPIOMode_TypeDef mode, GPIOOType_TypeDef otype,
                           GPIOPuPd_TypeDef pupd) {
    GPIO_InitTypeDef GPIO_InitStructure;
    GPIO_InitStructure.GPIO_Pin = pins;
    GPIO_InitStructure.GPIO_Mode = mode;
    GPIO_InitStructure.GPIO_Speed = GPIO_Speed_100MHz;
    GPIO_InitStructure.GPIO_OType = otype;
    GPIO_InitStructure.GPIO_PuPd = pupd;
    GPIO_Init(port, &GPIO_InitStructure);
}

// The lines are configured by the switching functions themselves.
void LED_Init(void) {}

void LedTurnOnKeyBackLight(void) {
    RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOB, ENABLE);
    ConfigureLines(GPIOB, GPIO_Pin_12, GPIO_Mode_OUT, GPIO_OType_PP, GPIO_PuPd_UP);
    GPIO_ResetBits(GPIOB, GPIO_Pin_12);
}

void LedTurnOffKeyBackLight(void) {
    RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOB, ENABLE);
    // The output register keeps this 1 after the pin becomes an input.
    GPIO_SetBits(GPIOB, GPIO_Pin_12);
    ConfigureLines(GPIOB, GPIO_Pin_12, GPIO_Mode_IN, GPIO_OType_OD, GPIO_PuPd_NOPULL);
}

void LedTurnOnSOS(void) {
    RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOC, ENABLE);
    ConfigureLines(GPIOC, GPIO_Pin_7 | GPIO_Pin_8, GPIO_Mode_OUT, GPIO_OType_PP, GPIO_PuPd_UP);
    GPIO_ResetBits(GPIOC, GPIO_Pin_7);
    GPIO_ResetBits(GPIOC, GPIO_Pin_8);
}

void LedTurnOffSOS(void) {
    RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOC, ENABLE);
    GPIO_SetBits(GPIOC, GPIO_Pin_7);
    GPIO_SetBits(GPIOC, GPIO_Pin_8);
    ConfigureLines(GPIOC, GPIO_Pin_7 | GPIO_Pin_8, GPIO_Mode_IN, GPIO_OType_OD, GPIO_PuPd_NOPULL);
}
