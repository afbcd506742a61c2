// Computations whose results the demonstration tasks check on every round: they fail visibly when a context
// switch loses register state.
#pragma once
#include <stdint.h>

// Loads all 32 floating-point registers and the FPSCR flags with a pattern derived from `seed`, spins for
// `loops` iterations (long enough to be preempted several times) and returns how many of the 33 values
// changed meanwhile. 0 means the floating-point context survived every switch.
uint32_t DemoFpuRegisterCheck(uint32_t seed, uint32_t loops);

// Sum of 1/k^2 for k = 1 .. n in single precision, in this order; the bit pattern of the result is fixed by
// IEEE 754 rounding.
float DemoFloatSum(uint32_t n);

// CRC-32 (reflected, polynomial 0xEDB88320, as zlib's crc32) of `length` bytes of the pseudo-random sequence
// x = x * 1103515245 + 12345 (bytes: bits 16..23 of x), x starting at 1. Integer work only.
uint32_t DemoIntegerCrc(uint32_t length);

// CONTROL register of the running code (bit 1: on the process stack, bit 2: floating-point context active);
// 0 where there is no such register.
uint32_t DemoControlRegister(void);
