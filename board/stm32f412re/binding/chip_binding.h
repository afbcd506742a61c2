/* How the STM32F412 description meets the real chip: a register is a volatile word at its address, a
 * peripheral instance is the register block at its base address, a single bit is reached through the bit-band
 * alias, and the core instructions are the instructions themselves. */
#pragma once
#include <stdint.h>

typedef volatile uint32_t reg32_t;
#define __IO volatile
#define __I volatile const
#define __O volatile
/* Register blocks are plain words, so their offsets can be checked with offsetof. */
#define STM32F412_PLAIN_REGISTER_WORDS 1

#define STM32F412_INSTANCE(type, base) ((type*)(base))
/* Bit `bit` of the register at `address`: its word in the bit-band alias region. */
#define STM32F412_BIT(reg, address, bit) \
    (*(volatile uint32_t*)(PERIPH_BB_BASE + ((address)-PERIPH_BASE) * 32UL + (uint32_t)(bit)*4UL))

static inline __attribute__((always_inline)) void __NOP(void) {
    __asm volatile("nop");
}
static inline __attribute__((always_inline)) void __WFI(void) {
    __asm volatile("wfi");
}
static inline __attribute__((always_inline)) void __DSB(void) {
    __asm volatile("dsb 0xF" ::: "memory");
}
static inline __attribute__((always_inline)) void __ISB(void) {
    __asm volatile("isb 0xF" ::: "memory");
}
static inline __attribute__((always_inline)) void __DMB(void) {
    __asm volatile("dmb 0xF" ::: "memory");
}
static inline __attribute__((always_inline)) void __disable_irq(void) {
    __asm volatile("cpsid i" ::: "memory");
}
static inline __attribute__((always_inline)) void __enable_irq(void) {
    __asm volatile("cpsie i" ::: "memory");
}
static inline __attribute__((always_inline)) uint32_t __get_PRIMASK(void) {
    uint32_t r;
    __asm volatile("mrs %0, primask" : "=r"(r)::"memory");
    return r;
}
static inline __attribute__((always_inline)) void __set_PRIMASK(uint32_t v) {
    __asm volatile("msr primask, %0" ::"r"(v) : "memory");
}
static inline __attribute__((always_inline)) uint32_t __get_BASEPRI(void) {
    uint32_t r;
    __asm volatile("mrs %0, basepri" : "=r"(r)::"memory");
    return r;
}
static inline __attribute__((always_inline)) void __set_BASEPRI(uint32_t v) {
    __asm volatile("msr basepri, %0" ::"r"(v) : "memory");
}
static inline __attribute__((always_inline)) uint32_t __get_IPSR(void) {
    uint32_t r;
    __asm volatile("mrs %0, ipsr" : "=r"(r));
    return r;
}

/* BusyLoop(passes, cyclesPerPass, pass): a counted busy-wait whose pass is made of no-operations only. The
 * chip runs the loop as written; the virtual board charges `cyclesPerPass` core cycles a pass without running
 * it and takes interrupts between passes, as the chip does. `cyclesPerPass` is the chip's cost of one pass of
 * the compiled loop, worked out where the loop is written. */
#ifdef __cplusplus
template <typename Pass>
static inline __attribute__((always_inline)) void BusyLoop(uint32_t passes, uint32_t cyclesPerPass,
                                                           Pass pass) {
    (void)cyclesPerPass;
    for (uint32_t i = 0; i < passes; i++) pass();
}
#endif

/* CHARGE_CYCLES(n): work that touches no register takes about n core cycles; the chip simply takes them. */
#define CHARGE_CYCLES(n) ((void)(n))

/* Bus8080WriteWords(BUS8080_PINS(...), words, count, stride, write16, cyclesPerWord): write16(words[i *
 * stride]) for each i < count. The chip makes the calls; the pins and the cost are for the virtual board. */
#define BUS8080_PINS(d0, d1, d2, d3, d4, d5, d6, d7, strobe, select) 0
static inline __attribute__((always_inline)) void Bus8080WriteWords(int pins, const uint16_t* words,
                                                                    uint32_t count, uint32_t stride,
                                                                    void (*write16)(uint16_t),
                                                                    uint32_t cyclesPerWord) {
    (void)pins;
    (void)cyclesPerWord;
    for (uint32_t i = 0; i < count; i++) write16(words[i * stride]);
}
