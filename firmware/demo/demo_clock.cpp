#include "demo_clock.h"

#include "stm32f4xx_conf.h"
#include "system_stm32f4xx.h"

uint32_t SystemCoreClock = 16000000;  // HSI after reset

namespace {

// Far longer than the chip ever needs (HSI about 2 us, PLL lock about 100 us at 100 MHz).
constexpr uint32_t kFlagPolls = 200000;

uint8_t WaitFlag(uint8_t flag) {
    for (uint32_t i = 0; i < kFlagPolls; ++i) {
        if (RCC_GetFlagStatus(flag) != RESET) return 0;
    }
    return 1;
}

uint8_t WaitSysclkSource(uint8_t source) {
    for (uint32_t i = 0; i < kFlagPolls; ++i) {
        if (RCC_GetSYSCLKSource() == source) return 0;
    }
    return 1;
}

void UpdateCoreClock(void) {
    RCC_ClocksTypeDef clocks;
    RCC_GetClocksFreq(&clocks);
    SystemCoreClock = clocks.HCLK_Frequency;
}

}  // namespace

uint8_t DemoClockInit(void) {
    RCC_DeInit();
    RCC_HSICmd(ENABLE);
    if (WaitFlag(RCC_FLAG_HSIRDY) != 0) {
        UpdateCoreClock();
        return eDEMO_CLOCK_HSI_ONLY;
    }

    // Regulator scale 1 for 100 MHz.
    RCC_APB1PeriphClockCmd(RCC_APB1Periph_PWR, ENABLE);
    PWR_MainRegulatorModeConfig(PWR_Regulator_Voltage_Scale1);

    // HSI / 16 * 200 / 2 = 100 MHz; AHB 100 MHz, APB1 25 MHz, APB2 50 MHz.
    RCC_HCLKConfig(RCC_SYSCLK_Div1);
    RCC_PCLK1Config(RCC_HCLK_Div4);
    RCC_PCLK2Config(RCC_HCLK_Div2);
    RCC_PLLConfig(RCC_PLLSource_HSI, 16, 200, 2, 7);
    RCC_PLLCmd(ENABLE);
    if (WaitFlag(RCC_FLAG_PLLRDY) != 0) {
        RCC_PLLCmd(DISABLE);
        UpdateCoreClock();
        return eDEMO_CLOCK_HSI_ONLY;
    }

    // Three wait states cover 90 to 100 MHz at 2.7 to 3.6 V.
    FLASH_SetLatency(FLASH_Latency_3);
    FLASH_PrefetchBufferCmd(ENABLE);
    FLASH_InstructionCacheCmd(ENABLE);
    FLASH_DataCacheCmd(ENABLE);

    RCC_SYSCLKConfig(RCC_SYSCLKSource_PLLCLK);
    const uint8_t result = WaitSysclkSource(0x08) == 0 ? eDEMO_CLOCK_PLL : eDEMO_CLOCK_HSI_ONLY;
    UpdateCoreClock();
    return result;
}
