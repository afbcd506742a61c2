/* Runs of words on a bit-banged 8080-type bus (a parallel panel bus driven pin by pin).
 *
 *   Bus8080WriteWords(BUS8080_PINS(d0, ..., d7, strobe, select), words, count, stride, write16);
 *
 * is write16(words[i * stride]) for each i < count, where write16 is the firmware's routine that sends one
 * 16-bit word with 22 single-pin writes: select low, the high byte on d0..d7, strobe low, strobe high, the
 * low byte, strobe low, strobe high, select high. The chip simply makes the calls (BUS8080_PINS is nothing
 * there). The virtual board hands whole runs to the device on the bus whenever nothing else could tell the
 * difference, charging the same virtual time, and otherwise makes the calls too (vmcu/periph/bus8080.h). */
#pragma once
#include <stdint.h>

#if defined(VIRTUAL_BOARD)
#include "vmcu/periph/bus8080.h"

#define BUS8080_PINS(d0, d1, d2, d3, d4, d5, d6, d7, strobe, select) \
    (::vmcu::Bus8080Pins{{d0, d1, d2, d3, d4, d5, d6, d7}, strobe, select})

static inline void Bus8080WriteWords(const vmcu::Bus8080Pins& pins, const uint16_t* words, uint32_t count,
                                     uint32_t stride, void (*write16)(uint16_t)) {
    vmcu::bus8080WriteWords(pins, words, count, stride, write16);
}
#else
#define BUS8080_PINS(d0, d1, d2, d3, d4, d5, d6, d7, strobe, select) 0

static inline __attribute__((always_inline)) void Bus8080WriteWords(int pins, const uint16_t* words,
                                                                    uint32_t count, uint32_t stride,
                                                                    void (*write16)(uint16_t)) {
    (void)pins;
    for (uint32_t i = 0; i < count; i++) write16(words[i * stride]);
}
#endif
