// A key matrix and LEDs on the MCU's pins, driven through the GPIO registers as the firmware does.
#include <gtest/gtest.h>

#include "stm32f412.h"
#include "vdev/key_matrix.h"
#include "vdev/led.h"
#include "vmcu/mcu.h"

namespace {

using vdev::KeyMatrix;
using vdev::Led;

// Ports B and C clocked; mode and pull of one pin.
void configure(GPIO_TypeDef* port, unsigned pin, unsigned mode, unsigned pull) {
    port->MODER = (port->MODER & ~(3u << (2 * pin))) | (mode << (2 * pin));
    port->PUPDR = (port->PUPDR & ~(3u << (2 * pin))) | (pull << (2 * pin));
}

class BoardWiring : public ::testing::Test {
  protected:
    void SetUp() override {
        vmcu::mcu().powerUp({});
        RCC->AHB1ENR |= 0x6u;                                           // GPIOB, GPIOC
        for (unsigned c = 13; c <= 15; ++c) configure(GPIOC, c, 0, 1);  // columns: inputs with pull-up
    }
    void rows(bool output, uint32_t levels) {
        for (unsigned r = 0; r < 3; ++r) configure(GPIOB, r, output ? 1 : 0, 0);
        GPIOB->ODR = (GPIOB->ODR & ~7u) | levels;
    }
    unsigned columns() { return (GPIOC->IDR >> 13) & 7u; }
};

TEST_F(BoardWiring, APressedKeyPullsItsColumnOnlyWhileItsRowIsDrivenLow) {
    KeyMatrix m({{'B', 0}, {'B', 1}, {'B', 2}}, {{'C', 13}, {'C', 14}, {'C', 15}});
    m.attach();
    m.set(4, true);  // NEXT: row 1, column 1
    rows(true, 0b111);
    EXPECT_EQ(columns(), 0b111u);
    rows(true, 0b101);
    EXPECT_EQ(columns(), 0b101u);
    rows(true, 0b110);  // another row low: the key's column stays high
    EXPECT_EQ(columns(), 0b111u);
    rows(false, 0);  // rows not driven: nothing pulls
    EXPECT_EQ(columns(), 0b111u);
    rows(true, 0b000);
    EXPECT_EQ(columns(), 0b101u);
    m.set(4, false);
    EXPECT_EQ(columns(), 0b111u);
}

TEST_F(BoardWiring, LedsAreLitWhileOneOfTheirLinesIsDrivenLow) {
    Led single("single", {{'B', 12}});
    Led pair("pair", {{'C', 7}, {'C', 8}});
    single.attach();
    pair.attach();
    EXPECT_FALSE(single.lit());  // a released line stays high through the LED
    configure(GPIOB, 12, 1, 0);
    GPIOB->BSRR = 1u << (12 + 16);
    EXPECT_TRUE(single.lit());
    GPIOB->BSRR = 1u << 12;
    EXPECT_FALSE(single.lit());
    configure(GPIOC, 8, 1, 0);
    GPIOC->BSRR = 1u << (8 + 16);
    EXPECT_TRUE(pair.lit());
    configure(GPIOC, 8, 0, 0);  // released: off
    EXPECT_FALSE(pair.lit());
    ASSERT_EQ(pair.history().size(), 2u);
    EXPECT_TRUE(pair.history()[0].second);
}

}  // namespace
