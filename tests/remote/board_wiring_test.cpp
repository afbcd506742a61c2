// The key matrix and the lamps on the MCU's pins, driven through the GPIO registers as the firmware does.
#include <gtest/gtest.h>

#include "stm32f4xx.h"
#include "vmcu/devices/remote/key_matrix.h"
#include "vmcu/devices/remote/lamps.h"
#include "vmcu/mcu.h"

namespace {

using vmcu::remote::KeyMatrix;
using vmcu::remote::Lamp;
using vmcu::remote::Lamps;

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
    KeyMatrix m;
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

TEST_F(BoardWiring, LampsAreLitWhileTheirLinesAreDrivenLow) {
    Lamps lamps;
    lamps.attach();
    EXPECT_FALSE(lamps.lit(Lamp::KeyBackLight));  // a released line stays high through the LED
    configure(GPIOB, 12, 1, 0);
    GPIOB->BSRR = 1u << (12 + 16);
    EXPECT_TRUE(lamps.lit(Lamp::KeyBackLight));
    GPIOB->BSRR = 1u << 12;
    EXPECT_FALSE(lamps.lit(Lamp::KeyBackLight));
    configure(GPIOC, 8, 1, 0);
    GPIOC->BSRR = 1u << (8 + 16);
    EXPECT_TRUE(lamps.lit(Lamp::Sos));
    configure(GPIOC, 8, 0, 0);  // released: off
    EXPECT_FALSE(lamps.lit(Lamp::Sos));
    ASSERT_EQ(lamps.history(Lamp::Sos).size(), 2u);
    EXPECT_TRUE(lamps.history(Lamp::Sos)[0].second);
}

}  // namespace
