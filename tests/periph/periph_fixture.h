// The peripheral models on the demonstration board (the MCU alone): a freshly powered MCU for each test, with
// the test's own interrupt handlers, and helpers that set the clock tree and let virtual time pass the way
// firmware does. The test's code runs in the test's own context; a test may stand in for a device on a pin.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "stm32f412.h"
#include "vboard/bench.h"
#include "vboard/demo.h"
#include "vmcu/cpu.h"
#include "vmcu/exceptions.h"
#include "vmcu/mcu.h"
#include "vmcu/periph/pins.h"

namespace periph_test {

inline std::array<vmcu::Handler, vmcu::kExceptionCount> g_vectors{};

class BoardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_vectors.fill(nullptr);
        bench_ = std::make_unique<vboard::Bench>(board_);
        bench_->powerUp();
        vmcu::exceptions().setVectorTable(g_vectors.data());
    }
    void TearDown() override {
        // Drives are board wiring and outlive resets: take the tests' own off again.
        for (char port = 'A'; port <= 'D'; ++port)
            for (std::uint8_t n = 0; n < 16; ++n) vmcu::pins().drive({port, n}, vmcu::DeviceDrive::None);
        bench_.reset();
    }

    static void onInterrupt(IRQn_Type irq, vmcu::Handler handler) {
        g_vectors[vmcu::kFirstIrq + irq] = handler;
        vmcu::exceptions().setEnabled(vmcu::kFirstIrq + irq, true);
    }

    bool logged(const std::string& part) const { return bench_->logged(part); }

  private:
    vboard::demo::Board board_;
    std::unique_ptr<vboard::Bench> bench_;
};

// The firmware's clock tree: HSI / 16 * 200 / 2 = 100 MHz SYSCLK and HCLK, with the given APB dividers.
inline void setClocks(unsigned apb1Divider, unsigned apb2Divider) {
    auto code = [](unsigned divider) -> std::uint32_t {
        switch (divider) {
            case 1:
                return 0;
            case 2:
                return 4;
            case 4:
                return 5;
            case 8:
                return 6;
            default:
                return 7;
        }
    };
    RCC->APB1ENR |= RCC_APB1ENR_PWREN;
    PWR->CR |= PWR_CR_VOS;
    RCC->CFGR = code(apb1Divider) << RCC_CFGR_PPRE1_Pos | code(apb2Divider) << RCC_CFGR_PPRE2_Pos;
    RCC->PLLCFGR =
        16u | 200u << RCC_PLLCFGR_PLLN_Pos | 7u << RCC_PLLCFGR_PLLQ_Pos | 2u << RCC_PLLCFGR_PLLR_Pos;
    RCC->CR |= RCC_CR_PLLON;
    while (!(RCC->CR & RCC_CR_PLLRDY)) {
    }
    FLASH->ACR = FLASH_ACR_LATENCY_5WS | FLASH_ACR_PRFTEN | FLASH_ACR_ICEN | FLASH_ACR_DCEN;
    RCC->CFGR |= RCC_CFGR_SW_PLL;
    while ((RCC->CFGR & RCC_CFGR_SWS) != RCC_CFGR_SWS_PLL) {
    }
}

using vboard::spinUntil;

// MODER/OTYPER/PUPDR/AFR of one pin.
enum class Mode : std::uint32_t { In = 0, Out = 1, Af = 2, Analog = 3 };
enum class Pull : std::uint32_t { None = 0, Up = 1, Down = 2 };
inline void configurePin(GPIO_TypeDef* port, unsigned n, Mode mode, bool openDrain = false,
                         Pull pull = Pull::None, unsigned af = 0) {
    RCC->AHB1ENR |= port == GPIOA   ? RCC_AHB1ENR_GPIOAEN
                    : port == GPIOB ? RCC_AHB1ENR_GPIOBEN
                    : port == GPIOC ? RCC_AHB1ENR_GPIOCEN
                                    : RCC_AHB1ENR_GPIODEN;
    port->MODER = (port->MODER & ~(3u << 2 * n)) | static_cast<std::uint32_t>(mode) << 2 * n;
    port->OTYPER = (port->OTYPER & ~(1u << n)) | static_cast<std::uint32_t>(openDrain) << n;
    port->PUPDR = (port->PUPDR & ~(3u << 2 * n)) | static_cast<std::uint32_t>(pull) << 2 * n;
    port->AFR[n >> 3] = (port->AFR[n >> 3] & ~(0xFu << 4 * (n & 7))) | af << 4 * (n & 7);
}

}  // namespace periph_test
