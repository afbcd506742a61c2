// Exception and interrupt vector table of the STM32F412. Every entry is a weak alias of Default_Handler, so a
// firmware takes over an interrupt just by defining the handler under its usual name.
#include <stdint.h>

extern "C" {
extern uint32_t _estack;  // top of the main stack, from the linker script

void Reset_Handler(void);

// An interrupt nobody claimed: stop here, where a debugger shows which vector fired (IPSR).
void Default_Handler(void) {
    for (;;) {
    }
}

#define T60_WEAK_HANDLER(name) void name(void) __attribute__((weak, alias("Default_Handler")))

// Core exceptions.
T60_WEAK_HANDLER(NMI_Handler);
T60_WEAK_HANDLER(HardFault_Handler);
T60_WEAK_HANDLER(MemManage_Handler);
T60_WEAK_HANDLER(BusFault_Handler);
T60_WEAK_HANDLER(UsageFault_Handler);
T60_WEAK_HANDLER(SVC_Handler);
T60_WEAK_HANDLER(DebugMon_Handler);
T60_WEAK_HANDLER(PendSV_Handler);
T60_WEAK_HANDLER(SysTick_Handler);

// Device interrupts (position in the comment).
T60_WEAK_HANDLER(WWDG_IRQHandler);                // 0
T60_WEAK_HANDLER(PVD_IRQHandler);                 // 1
T60_WEAK_HANDLER(TAMP_STAMP_IRQHandler);          // 2
T60_WEAK_HANDLER(RTC_WKUP_IRQHandler);            // 3
T60_WEAK_HANDLER(FLASH_IRQHandler);               // 4
T60_WEAK_HANDLER(RCC_IRQHandler);                 // 5
T60_WEAK_HANDLER(EXTI0_IRQHandler);               // 6
T60_WEAK_HANDLER(EXTI1_IRQHandler);               // 7
T60_WEAK_HANDLER(EXTI2_IRQHandler);               // 8
T60_WEAK_HANDLER(EXTI3_IRQHandler);               // 9
T60_WEAK_HANDLER(EXTI4_IRQHandler);               // 10
T60_WEAK_HANDLER(DMA1_Stream0_IRQHandler);        // 11
T60_WEAK_HANDLER(DMA1_Stream1_IRQHandler);        // 12
T60_WEAK_HANDLER(DMA1_Stream2_IRQHandler);        // 13
T60_WEAK_HANDLER(DMA1_Stream3_IRQHandler);        // 14
T60_WEAK_HANDLER(DMA1_Stream4_IRQHandler);        // 15
T60_WEAK_HANDLER(DMA1_Stream5_IRQHandler);        // 16
T60_WEAK_HANDLER(DMA1_Stream6_IRQHandler);        // 17
T60_WEAK_HANDLER(ADC_IRQHandler);                 // 18
T60_WEAK_HANDLER(CAN1_TX_IRQHandler);             // 19
T60_WEAK_HANDLER(CAN1_RX0_IRQHandler);            // 20
T60_WEAK_HANDLER(CAN1_RX1_IRQHandler);            // 21
T60_WEAK_HANDLER(CAN1_SCE_IRQHandler);            // 22
T60_WEAK_HANDLER(EXTI9_5_IRQHandler);             // 23
T60_WEAK_HANDLER(TIM1_BRK_TIM9_IRQHandler);       // 24
T60_WEAK_HANDLER(TIM1_UP_TIM10_IRQHandler);       // 25
T60_WEAK_HANDLER(TIM1_TRG_COM_TIM11_IRQHandler);  // 26
T60_WEAK_HANDLER(TIM1_CC_IRQHandler);             // 27
T60_WEAK_HANDLER(TIM2_IRQHandler);                // 28
T60_WEAK_HANDLER(TIM3_IRQHandler);                // 29
T60_WEAK_HANDLER(TIM4_IRQHandler);                // 30
T60_WEAK_HANDLER(I2C1_EV_IRQHandler);             // 31
T60_WEAK_HANDLER(I2C1_ER_IRQHandler);             // 32
T60_WEAK_HANDLER(I2C2_EV_IRQHandler);             // 33
T60_WEAK_HANDLER(I2C2_ER_IRQHandler);             // 34
T60_WEAK_HANDLER(SPI1_IRQHandler);                // 35
T60_WEAK_HANDLER(SPI2_IRQHandler);                // 36
T60_WEAK_HANDLER(USART1_IRQHandler);              // 37
T60_WEAK_HANDLER(USART2_IRQHandler);              // 38
T60_WEAK_HANDLER(USART3_IRQHandler);              // 39
T60_WEAK_HANDLER(EXTI15_10_IRQHandler);           // 40
T60_WEAK_HANDLER(RTC_Alarm_IRQHandler);           // 41
T60_WEAK_HANDLER(OTG_FS_WKUP_IRQHandler);         // 42
T60_WEAK_HANDLER(TIM8_BRK_TIM12_IRQHandler);      // 43
T60_WEAK_HANDLER(TIM8_UP_TIM13_IRQHandler);       // 44
T60_WEAK_HANDLER(TIM8_TRG_COM_TIM14_IRQHandler);  // 45
T60_WEAK_HANDLER(TIM8_CC_IRQHandler);             // 46
T60_WEAK_HANDLER(DMA1_Stream7_IRQHandler);        // 47
T60_WEAK_HANDLER(FSMC_IRQHandler);                // 48
T60_WEAK_HANDLER(SDIO_IRQHandler);                // 49
T60_WEAK_HANDLER(TIM5_IRQHandler);                // 50
T60_WEAK_HANDLER(SPI3_IRQHandler);                // 51
T60_WEAK_HANDLER(TIM6_IRQHandler);                // 54
T60_WEAK_HANDLER(TIM7_IRQHandler);                // 55
T60_WEAK_HANDLER(DMA2_Stream0_IRQHandler);        // 56
T60_WEAK_HANDLER(DMA2_Stream1_IRQHandler);        // 57
T60_WEAK_HANDLER(DMA2_Stream2_IRQHandler);        // 58
T60_WEAK_HANDLER(DMA2_Stream3_IRQHandler);        // 59
T60_WEAK_HANDLER(DMA2_Stream4_IRQHandler);        // 60
T60_WEAK_HANDLER(DFSDM1_FLT0_IRQHandler);         // 61
T60_WEAK_HANDLER(DFSDM1_FLT1_IRQHandler);         // 62
T60_WEAK_HANDLER(CAN2_TX_IRQHandler);             // 63
T60_WEAK_HANDLER(CAN2_RX0_IRQHandler);            // 64
T60_WEAK_HANDLER(CAN2_RX1_IRQHandler);            // 65
T60_WEAK_HANDLER(CAN2_SCE_IRQHandler);            // 66
T60_WEAK_HANDLER(OTG_FS_IRQHandler);              // 67
T60_WEAK_HANDLER(DMA2_Stream5_IRQHandler);        // 68
T60_WEAK_HANDLER(DMA2_Stream6_IRQHandler);        // 69
T60_WEAK_HANDLER(DMA2_Stream7_IRQHandler);        // 70
T60_WEAK_HANDLER(USART6_IRQHandler);              // 71
T60_WEAK_HANDLER(I2C3_EV_IRQHandler);             // 72
T60_WEAK_HANDLER(I2C3_ER_IRQHandler);             // 73
T60_WEAK_HANDLER(RNG_IRQHandler);                 // 80
T60_WEAK_HANDLER(FPU_IRQHandler);                 // 81
T60_WEAK_HANDLER(SPI4_IRQHandler);                // 84
T60_WEAK_HANDLER(SPI5_IRQHandler);                // 85
T60_WEAK_HANDLER(QUADSPI_IRQHandler);             // 92
T60_WEAK_HANDLER(FMPI2C1_EV_IRQHandler);          // 95
T60_WEAK_HANDLER(FMPI2C1_ER_IRQHandler);          // 96
}  // extern "C"

namespace {

using Handler = void (*)(void);

constexpr unsigned kCoreVectors = 16;
constexpr unsigned kDeviceVectors = 97;

// Word 0 is the initial main stack pointer, the rest are handler addresses; reserved slots hold 0.
struct VectorTable {
    uint32_t* initialStack;
    Handler handlers[kCoreVectors - 1 + kDeviceVectors];
};

}  // namespace

extern "C" __attribute__((section(".isr_vector"), used)) const VectorTable g_pfnVectors = {
    &_estack,
    {
        Reset_Handler,
        NMI_Handler,
        HardFault_Handler,
        MemManage_Handler,
        BusFault_Handler,
        UsageFault_Handler,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        SVC_Handler,
        DebugMon_Handler,
        nullptr,
        PendSV_Handler,
        SysTick_Handler,
        // Device interrupts 0 ...
        WWDG_IRQHandler,
        PVD_IRQHandler,
        TAMP_STAMP_IRQHandler,
        RTC_WKUP_IRQHandler,
        FLASH_IRQHandler,
        RCC_IRQHandler,
        EXTI0_IRQHandler,
        EXTI1_IRQHandler,
        EXTI2_IRQHandler,
        EXTI3_IRQHandler,
        EXTI4_IRQHandler,
        DMA1_Stream0_IRQHandler,
        DMA1_Stream1_IRQHandler,
        DMA1_Stream2_IRQHandler,
        DMA1_Stream3_IRQHandler,
        DMA1_Stream4_IRQHandler,
        DMA1_Stream5_IRQHandler,
        DMA1_Stream6_IRQHandler,
        ADC_IRQHandler,
        CAN1_TX_IRQHandler,
        CAN1_RX0_IRQHandler,
        CAN1_RX1_IRQHandler,
        CAN1_SCE_IRQHandler,
        EXTI9_5_IRQHandler,
        TIM1_BRK_TIM9_IRQHandler,
        TIM1_UP_TIM10_IRQHandler,
        TIM1_TRG_COM_TIM11_IRQHandler,
        TIM1_CC_IRQHandler,
        TIM2_IRQHandler,
        TIM3_IRQHandler,
        TIM4_IRQHandler,
        I2C1_EV_IRQHandler,
        I2C1_ER_IRQHandler,
        I2C2_EV_IRQHandler,
        I2C2_ER_IRQHandler,
        SPI1_IRQHandler,
        SPI2_IRQHandler,
        USART1_IRQHandler,
        USART2_IRQHandler,
        USART3_IRQHandler,
        EXTI15_10_IRQHandler,
        RTC_Alarm_IRQHandler,
        OTG_FS_WKUP_IRQHandler,
        TIM8_BRK_TIM12_IRQHandler,
        TIM8_UP_TIM13_IRQHandler,
        TIM8_TRG_COM_TIM14_IRQHandler,
        TIM8_CC_IRQHandler,
        DMA1_Stream7_IRQHandler,
        FSMC_IRQHandler,
        SDIO_IRQHandler,
        TIM5_IRQHandler,
        SPI3_IRQHandler,
        nullptr,  // 52
        nullptr,  // 53
        TIM6_IRQHandler,
        TIM7_IRQHandler,
        DMA2_Stream0_IRQHandler,
        DMA2_Stream1_IRQHandler,
        DMA2_Stream2_IRQHandler,
        DMA2_Stream3_IRQHandler,
        DMA2_Stream4_IRQHandler,
        DFSDM1_FLT0_IRQHandler,
        DFSDM1_FLT1_IRQHandler,
        CAN2_TX_IRQHandler,
        CAN2_RX0_IRQHandler,
        CAN2_RX1_IRQHandler,
        CAN2_SCE_IRQHandler,
        OTG_FS_IRQHandler,
        DMA2_Stream5_IRQHandler,
        DMA2_Stream6_IRQHandler,
        DMA2_Stream7_IRQHandler,
        USART6_IRQHandler,
        I2C3_EV_IRQHandler,
        I2C3_ER_IRQHandler,
        nullptr,  // 74
        nullptr,  // 75
        nullptr,  // 76
        nullptr,  // 77
        nullptr,  // 78
        nullptr,  // 79
        RNG_IRQHandler,
        FPU_IRQHandler,
        nullptr,  // 82
        nullptr,  // 83
        SPI4_IRQHandler,
        SPI5_IRQHandler,
        nullptr,  // 86
        nullptr,  // 87
        nullptr,  // 88
        nullptr,  // 89
        nullptr,  // 90
        nullptr,  // 91
        QUADSPI_IRQHandler,
        nullptr,  // 93
        nullptr,  // 94
        FMPI2C1_EV_IRQHandler,
        FMPI2C1_ER_IRQHandler,
    },
};

// The table is exactly as long as the device has vectors: a handler in the wrong slot shifts every later one.
static_assert(sizeof(VectorTable) == (kCoreVectors + kDeviceVectors) * sizeof(uint32_t), "vector table size");
