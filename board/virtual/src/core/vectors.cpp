// The vector table of the virtual MCU: the chip's handler names, weak, so that the firmware's own
// definitions take their place exactly as on the chip.
#include "vmcu/core_access.h"
#include "vmcu/exceptions.h"
#include "vmcu/mcu.h"

#include <string>

// The weak names below are aliases of this function and share its one address, so it cannot tell
// from itself which name was entered; the exception number in the log is what identifies the
// source. It needs C linkage because the alias attribute takes the target's symbol name as a
// string, and it has to be defined in this file because an alias can only refer to a definition in
// the same translation unit.
extern "C" void vmcu_default_handler() {
    // The chip spins in its default handler: only higher-priority exceptions and the watchdog end that.
    vmcu::boardLog("unhandled exception " + std::to_string(vmcu::activeException()));
    // The loop keeps the handler from returning: a return would end the exception and let the
    // interrupted code run on as if the cause had been dealt with. The message is written ahead of
    // the loop, so one entry logs it once, however often the wait comes back.
    for (;;) vmcu::waitForInterrupt();
}

// An alias is a complete definition, so the program links even when the firmware supplies no
// handler. A strong definition of the same name in a linked object replaces it at link time, with
// no registration step. The match is by symbol name alone: a C++ handler without C linkage, or one
// spelt differently, is a separate function, and the default stays in the table without a warning.
// A static library member is not pulled in merely to replace a weak definition, so handlers have
// to reach the linker some other way, for example as plain objects.
extern "C" void NMI_Handler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void HardFault_Handler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void MemManage_Handler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void BusFault_Handler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void UsageFault_Handler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void SVC_Handler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void DebugMon_Handler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void PendSV_Handler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void SysTick_Handler() __attribute__((weak, alias("vmcu_default_handler")));
// Device interrupts start here, at table index 16, after the sixteen slots of the core's own
// exceptions. The index of a device interrupt is its interrupt number plus 16: this one is 0 + 16
// = 16, and USART1_IRQHandler, interrupt 37, sits at 53.
extern "C" void WWDG_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void PVD_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void TAMP_STAMP_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void RTC_WKUP_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void FLASH_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void RCC_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void EXTI0_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void EXTI1_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void EXTI2_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void EXTI3_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void EXTI4_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void DMA1_Stream0_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void DMA1_Stream1_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void DMA1_Stream2_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void DMA1_Stream3_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void DMA1_Stream4_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void DMA1_Stream5_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void DMA1_Stream6_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void ADC_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void CAN1_TX_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void CAN1_RX0_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void CAN1_RX1_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void CAN1_SCE_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void EXTI9_5_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
// Two timers share this vector, and a firmware definition replaces the default for both at once,
// so it has to check the flags of each timer it uses.
extern "C" void TIM1_BRK_TIM9_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void TIM1_UP_TIM10_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void TIM1_TRG_COM_TIM11_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void TIM1_CC_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void TIM2_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void TIM3_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void TIM4_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
// Events and errors of a bus arrive through separate entries, for this one 47 and 48. Defining
// only the event handler leaves the error entry on the default, which never returns to the
// interrupted code.
extern "C" void I2C1_EV_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void I2C1_ER_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void I2C2_EV_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void I2C2_ER_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void SPI1_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void SPI2_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void USART1_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void USART2_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void USART3_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void EXTI15_10_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void RTC_Alarm_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void OTG_FS_WKUP_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
// Stream 7 stands apart from the other streams of its controller: streams 0 to 6 hold indices 27
// to 33, but this one is at 63. Computing the index as 27 + 7 = 34 would give the ADC entry.
extern "C" void DMA1_Stream7_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void SDIO_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void TIM5_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void SPI3_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void TIM6_DAC_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void TIM7_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void DMA2_Stream0_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void DMA2_Stream1_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void DMA2_Stream2_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void DMA2_Stream3_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void DMA2_Stream4_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void DFSDM1_FLT0_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void DFSDM1_FLT1_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void CAN2_TX_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void CAN2_RX0_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void CAN2_RX1_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void CAN2_SCE_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void OTG_FS_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
// The second controller is split too: its streams 0 to 4 hold indices 72 to 76, and streams 5 to 7
// follow at 84 to 86, after the DFSDM1, CAN2 and OTG_FS entries.
extern "C" void DMA2_Stream5_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void DMA2_Stream6_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void DMA2_Stream7_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void USART6_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void I2C3_EV_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void I2C3_ER_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void RNG_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void FPU_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void SPI4_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void SPI5_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void QUADSPI_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void FMPI2C1_EV_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));
extern "C" void FMPI2C1_ER_IRQHandler() __attribute__((weak, alias("vmcu_default_handler")));

namespace vmcu {

// The position of an entry is its exception number, so adding or dropping one shifts all that
// follow. The nulls hold the places of numbers without a handler and do not lead to the default
// one, so a caller must test for null before calling. The first two are null where a Cortex-M
// table in flash has the initial stack pointer and the reset handler. The last named entry is at
// 112, and fifteen nulls bring the list to 128. A list longer than kExceptionCount does not
// compile; a shorter one is filled up with nulls.
const Handler kVectorTable[kExceptionCount] = {
    nullptr,
    nullptr,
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
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    DMA1_Stream7_IRQHandler,
    nullptr,
    SDIO_IRQHandler,
    TIM5_IRQHandler,
    SPI3_IRQHandler,
    nullptr,
    nullptr,
    TIM6_DAC_IRQHandler,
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
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    RNG_IRQHandler,
    FPU_IRQHandler,
    nullptr,
    nullptr,
    SPI4_IRQHandler,
    SPI5_IRQHandler,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    QUADSPI_IRQHandler,
    nullptr,
    nullptr,
    FMPI2C1_EV_IRQHandler,
    FMPI2C1_ER_IRQHandler,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace vmcu
