#include "RF_Transmit.h"

#include "FreeRTOS.h"
#include "task.h"
#include "UserGlobals.h"
#include "bitband.h"
#include "misc.h"
#include "stm32f4xx.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"
#include "stm32f4xx_tim.h"

/* The modulation input of the transmitter module. */
#define RF_OUT_HIGH (PBout(8) = 1)
#define RF_OUT_LOW (PBout(8) = 0)

/* Ticks of one frame before the first data bit starts. */
#define SYNC_TICKS 24
/* SendTotalBitsCnt at the end of the trailing pulse. */
#define TRAILER_END (SEND_TOTAL_BITS + 3)
/* A key code no caller passes: keeps the repetition count of the running transmission. */
#define KEEP_SEND_TIMES 255
/* The key code the power-on frame is requested with: the power key's. */
#define POWER_ON_FRAME_KEY 9

RFTransmitCls RF433;

volatile uint32_t Time4IntCnt;
volatile uint8_t SendByte;

static void ConfigurePin(uint16_t pin, GPIOMode_TypeDef mode, GPIOSpeed_TypeDef speed,
                         GPIOOType_TypeDef otype, GPIOPuPd_TypeDef pupd) {
    GPIO_InitTypeDef GPIO_InitStructure;
    GPIO_InitStructure.GPIO_Pin = pin;
    GPIO_InitStructure.GPIO_Mode = mode;
    GPIO_InitStructure.GPIO_Speed = speed;
    GPIO_InitStructure.GPIO_OType = otype;
    GPIO_InitStructure.GPIO_PuPd = pupd;
    GPIO_Init(GPIOB, &GPIO_InitStructure);
}

RFTransmitCls::RFTransmitCls() {
    SendCtrl.SendTotalBitsCnt = 0;
}

void RFTransmitCls::InitRF433(void) {
    SendCtrl.SendTotalBitsCnt = 0;
    SendCtrl.SendBusying = 0;
    SendPowerOnFlag = 1;
    SetSendCodeFlag = 0;
    PowerOnFrameFlag = 0;
    SendKeptFlag = 0;
}

void RFTransmitCls::PowerOn(void) {
    RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOB, ENABLE);
    ConfigurePin(GPIO_Pin_9, GPIO_Mode_OUT, GPIO_Speed_100MHz, GPIO_OType_PP, GPIO_PuPd_NOPULL);
    GPIO_ResetBits(GPIOB, GPIO_Pin_9);
}

void RFTransmitCls::PowerOff(void) {
    RCC_AHB1PeriphClockCmd(RCC_AHB1Periph_GPIOB, ENABLE);
    GPIO_SetBits(GPIOB, GPIO_Pin_9);
    ConfigurePin(GPIO_Pin_9, GPIO_Mode_IN, GPIO_Speed_100MHz, GPIO_OType_OD, GPIO_PuPd_NOPULL);
}

/* Called from the keyboard task, the 1 ms timer interrupt and the RF task. The flag is written last and the
 * RF task clears it before it reads the code, so a request written while the RF task takes one is either in
 * that frame or left pending for the next: never lost. */
void RFTransmitCls::SetTransmitDataFlag(uint8_t tKeyCode, uint8_t tScreenCode) {
    SendTimesFlag = tKeyCode;
    SendCodeData = tScreenCode;
    SetSendCodeFlag = 1;
}

void RFTransmitCls::SetTransmitDataAndStart(void) {
    if (SetSendCodeFlag == 0 && PowerOnFrameFlag == 0) return;

    /* A second key within this wait replaces the code that is sent. A kept request has served its wait. */
    if (SendKeptFlag == 0) vTaskDelay(300);
    StopFinishedTransmission();
    if (SendCtrl.SendBusying == 1) {
        SendKeptFlag = 1; /* still on the air: sent at the first pass that finds the link free */
        return;
    }
    SendKeptFlag = 0;

    if (PowerOnFrameFlag == 1) {
        /* A screen code requested meanwhile stays pending and follows the power-on frame. */
        PowerOnFrameFlag = 0;
        StartTransmission(POWER_ON_FRAME_KEY, eFLASH_MODE_55_POWER_ON);
    } else {
        SetSendCodeFlag = 0; /* before the code is read: a request written meanwhile stays pending */
        const uint8_t key = SendTimesFlag;
        const uint8_t code = SendCodeData;
        StartTransmission(key, code);
    }
}

void RFTransmitCls::StartTransmission(uint8_t tKeyCode, uint8_t tScreenCode) {
    ConfigurePin(GPIO_Pin_8, GPIO_Mode_OUT, GPIO_Speed_50MHz, GPIO_OType_PP, GPIO_PuPd_UP);

    /* The remote's identity: each unique-ID word folded to one byte (bytes in little-endian order). */
    for (int w = 0; w < 3; w++) {
        uint32_t id = UID->ID[w];
        SendCode.Buffer[w] = (uint8_t)(id ^ (id >> 8) ^ (id >> 16) ^ (id >> 24));
    }

    /* The request's code stays as it was asked for: a newer request may already be writing it. */
    uint8_t code = tScreenCode;
    if (code >= 1 && code <= 15 && ByDay == 0) code |= 0x80; /* night brightness */
    SendCode.Buffer[3] = code;
    SendCodeBak = code;

    Time4IntCnt = 0;
    SendCtrl.Send8BitsCnt = 0;
    SendCtrl.SendByteCnt = 0;
    SendCtrl.SendTotalBitsCnt = 0;
    if (tKeyCode != KEEP_SEND_TIMES) SendCtrl.SendTimesCnt = 0;
    SendCtrl.SendFinishFlag = 0;
    SendCtrl.SendBusying = 1; /* the link is in use from here, not only from the first tick */
    TIM4_Int_Init(249, 99);
}

/* The interrupt has sent the last repetition: stop the timer and leave the line at its idle level. */
void RFTransmitCls::StopFinishedTransmission(void) {
    if (SendCtrl.SendFinishFlag != 1) return;
    TIM_Cmd(TIM4, DISABLE);
    SendCtrl.Send8BitsCnt = 0;
    SendCtrl.SendByteCnt = 0;
    SendCtrl.SendFinishFlag = 0;
    SendCtrl.SendBusying = 0;
    RF_OUT_HIGH;
}

void RFTransmitCls::DisableTransmitTimer(void) {
    const uint8_t onAir = SendCtrl.SendBusying;
    StopFinishedTransmission();
    if (SendPowerOnFlag == 1 && SystemSecondCnt >= 5) {
        SendPowerOnFlag = 0;
        PowerOnFrameFlag = 1;
        /* The code on the air now would end up before the power-on frame: send it again after it, so that
         * the light bar is left in the mode the screen shows. */
        if (onAir == 1) SetSendCodeFlag = 1;
    }
}

void RFTransmitCls::TIM4_Int_Init(uint16_t arr, uint16_t psc) {
    TIM_TimeBaseInitTypeDef TIM_TimeBaseStructure;
    NVIC_InitTypeDef NVIC_InitStructure;

    RCC_APB1PeriphClockCmd(RCC_APB1Periph_TIM4, ENABLE);

    TIM_TimeBaseStructure.TIM_Prescaler = psc;
    TIM_TimeBaseStructure.TIM_Period = arr;
    TIM_TimeBaseStructure.TIM_CounterMode = TIM_CounterMode_Up;
    TIM_TimeBaseStructure.TIM_ClockDivision = TIM_CKD_DIV1;
    TIM_TimeBaseStructure.TIM_RepetitionCounter = 0;
    TIM_TimeBaseInit(TIM4, &TIM_TimeBaseStructure);

    TIM_ITConfig(TIM4, TIM_IT_Update, ENABLE);
    TIM_Cmd(TIM4, ENABLE);

    NVIC_InitStructure.NVIC_IRQChannel = TIM4_IRQn;
    NVIC_InitStructure.NVIC_IRQChannelPreemptionPriority = 1;
    NVIC_InitStructure.NVIC_IRQChannelSubPriority = 0;
    NVIC_InitStructure.NVIC_IRQChannelCmd = ENABLE;
    NVIC_Init(&NVIC_InitStructure);
}

void RFTransmitCls::TransmitData(void) {
    Time4IntCnt = Time4IntCnt + 1;
    if (SendCtrl.SendFinishFlag == 1) return; /* the line stays high until the timer is stopped */

    if (SendCtrl.SendTotalBitsCnt >= SEND_TOTAL_BITS) {
        /* Trailing pulse, then the next repetition from its sync gap. */
        SendCtrl.SendTotalBitsCnt = SendCtrl.SendTotalBitsCnt + 1;
        if (Time4IntCnt % 3 == 0) RF_OUT_HIGH;
        if (SendCtrl.SendTotalBitsCnt == TRAILER_END) {
            SendCtrl.SendTimesCnt = SendCtrl.SendTimesCnt + 1;
            if (SendCtrl.SendTimesCnt >= SEND_TOTAL_TIMES) {
                SendCtrl.SendFinishFlag = 1;
            } else {
                Time4IntCnt = 0;
                SendCtrl.Send8BitsCnt = 0;
                SendCtrl.SendByteCnt = 0;
                SendCtrl.SendTotalBitsCnt = 0;
                SendCtrl.SendFinishFlag = 0;
            }
        }
        return;
    }

    SendCtrl.SendBusying = 1;
    SendCtrl.SendBitFlag = 0;
    if (Time4IntCnt < SYNC_TICKS) {
        RF_OUT_LOW;
        return;
    }
    if (Time4IntCnt == SYNC_TICKS) SendByte = SendCode.Buffer[SendCtrl.SendByteCnt];

    switch (Time4IntCnt % 3) {
        case 0: /* a bit starts */
            RF_OUT_HIGH;
            SendCtrl.GetBitStatus = SendByte & 1;
            SendByte = SendByte >> 1;
            break;
        case 1:
            if (SendCtrl.GetBitStatus == 0) SendCtrl.SendBitFlag = 1;
            break;
        default:
            if (SendCtrl.GetBitStatus == 1) SendCtrl.SendBitFlag = 1;
            break;
    }

    if (SendCtrl.SendBitFlag == 1) {
        RF_OUT_LOW;
        SendCtrl.Send8BitsCnt = SendCtrl.Send8BitsCnt + 1;
        SendCtrl.SendTotalBitsCnt = SendCtrl.SendTotalBitsCnt + 1;
        if (SendCtrl.Send8BitsCnt == 8) {
            SendCtrl.Send8BitsCnt = 0;
            SendCtrl.SendByteCnt = SendCtrl.SendByteCnt + 1;
            if (SendCtrl.SendByteCnt < SEND_BYTE_LENGTH) SendByte = SendCode.Buffer[SendCtrl.SendByteCnt];
        }
    }
}

extern "C" void TIM4_IRQHandler(void) {
    if (TIM_GetITStatus(TIM4, TIM_IT_Update) != RESET) RF433.TransmitData();
    TIM_ClearITPendingBit(TIM4, TIM_IT_Update);
}
