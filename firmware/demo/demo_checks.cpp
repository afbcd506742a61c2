/*
 * Repeatable workloads that expose lost register state: the sum and the CRC depend only on their
 * argument, so a caller can compare one round with another. The register check compares for
 * itself, writing a pattern, spinning and counting what differs. No variables are shared between
 * calls, so several tasks can run these at once.
 */
#include "demo_checks.h"

#include <string.h>

#include "stm32f4xx.h"

#if defined(__arm__) && defined(__ARM_FP)

uint32_t DemoFpuRegisterCheck(uint32_t seed, uint32_t loops) {
    uint32_t errors;
    uint32_t value = seed;
    uint32_t scratch;
    uint32_t savedFpscr;
    // Load, spin and comparison form one assembly block, so the compiler cannot use a
    // floating-point register in between. Register n gets seed + n: seed 0x7F000013 puts
    // 0x7F000013 in s0, 0x7F000032 in s31 and 0x30000000 in FPSCR, which shifts back to 3. That
    // write also zeroes the other FPSCR bits, rounding mode included, so the saved value is
    // restored at the end. loops must be at least 1, as it is decremented before the test.
    __asm volatile(
        "vmrs %[saved], fpscr                 \n"
        ".irp n,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31\n"
        "vmov s\\n, %[value]                  \n"
        "add %[value], %[value], #1           \n"
        ".endr                                \n"
        "lsl %[scratch], %[seed], #28         \n" /* N, Z, C, V flags from the seed's low nibble */
        "vmsr fpscr, %[scratch]               \n"
        "1:                                   \n"
        "nop                                  \n"
        "subs %[loops], %[loops], #1          \n"
        "bne 1b                               \n"
        "mov %[errors], #0                    \n"
        "mov %[value], %[seed]                \n"
        ".irp n,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31\n"
        "vmov %[scratch], s\\n                \n"
        "cmp %[scratch], %[value]             \n"
        "it ne                                \n"
        "addne %[errors], %[errors], #1       \n"
        "add %[value], %[value], #1           \n"
        ".endr                                \n"
        "vmrs %[scratch], fpscr               \n"
        "lsr %[scratch], %[scratch], #28      \n"
        "and %[value], %[seed], #15           \n"
        "cmp %[scratch], %[value]             \n"
        "it ne                                \n"
        "addne %[errors], %[errors], #1       \n"
        "vmsr fpscr, %[saved]                 \n"
        : [errors] "=&r"(errors), [value] "+&r"(value), [scratch] "=&r"(scratch), [saved] "=&r"(savedFpscr),
          [loops] "+&r"(loops)
        : [seed] "r"(seed)
        : "cc", "memory", "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11", "s12",
          "s13", "s14", "s15", "s16", "s17", "s18", "s19", "s20", "s21", "s22", "s23", "s24", "s25", "s26",
          "s27", "s28", "s29", "s30", "s31");
    return errors;
}

uint32_t DemoControlRegister(void) {
    uint32_t control;
    __asm volatile("mrs %0, control" : "=r"(control));
    return control;
}

#else

// Without the chip's registers: the same pattern in floating-point variables, kept across the spin.
uint32_t DemoFpuRegisterCheck(uint32_t seed, uint32_t loops) {
    float values[32];
    for (uint32_t i = 0; i < 32; ++i) {
        const uint32_t bits = seed + i;
        memcpy(&values[i], &bits, sizeof bits);
    }
    while (loops-- != 0) __NOP();
    uint32_t errors = 0;
    for (uint32_t i = 0; i < 32; ++i) {
        uint32_t bits;
        memcpy(&bits, &values[i], sizeof bits);
        if (bits != seed + i) ++errors;
    }
    return errors;
}

uint32_t DemoControlRegister(void) {
    return 0;
}

#endif

float DemoFloatSum(uint32_t n) {
    float sum = 0.0f;
    // n = 0 skips the loop and gives 0; n = 2 gives 1 + 0.25 = 1.25.
    for (uint32_t k = 1; k <= n; ++k) {
        const float kf = static_cast<float>(k);
        sum += 1.0f / (kf * kf);
    }
    return sum;
}

uint32_t DemoIntegerCrc(uint32_t length) {
    uint32_t x = 1;
    uint32_t crc = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < length; ++i) {
        // Unsigned overflow supplies the modulo 2^32; the first step gives 0x41C67EA6, hence the
        // byte 0xC6.
        x = x * 1103515245u + 12345u;
        crc ^= (x >> 16) & 0xFFu;
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, which applies the
        // polynomial without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        __NOP();  // a busy loop: on the virtual board time moves on here
    }
    return ~crc;
}
