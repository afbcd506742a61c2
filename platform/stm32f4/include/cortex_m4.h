/* Cortex-M4 core peripherals (NVIC, SCB, SysTick) and core instructions, as the firmware uses them.
 * Include through stm32f4xx.h, which defines IRQn_Type first. */
#pragma once
#include "reg_types.h"

/* Maps the Cortex-M4 core register blocks and gives both builds one set of names for the core
   instructions. On the chip, SCB, SysTick and NVIC are fixed addresses cast to these structures,
   and the intrinsics are single instructions; on the virtual board they are model objects and
   calls into vmcu. Register offsets follow from field order and the reserved gaps alone, so
   adding, removing or reordering a field moves what comes after it. Interrupt masking is core-wide
   state shared by all callers, so code that may be nested should save PRIMASK or BASEPRI and
   restore it. */
typedef struct {
    __IO reg32_t ISER[8];
    /* The gap pads each bank to 32 words: 8 + 24 words is 128 bytes, which puts ICER at offset
       0x80. */
    reg32_t RESERVED0[24];
    /* Writing 1 disables an interrupt and writing 0 does nothing. Reads return the enabled set, so
       a read-modify-write with |= would disable every enabled interrupt. */
    __IO reg32_t ICER[8];
    reg32_t RESERVED1[24];
    __IO reg32_t ISPR[8];
    reg32_t RESERVED2[24];
    __IO reg32_t ICPR[8];
    reg32_t RESERVED3[24];
    __IO reg32_t IABR[8];
    reg32_t RESERVED4[56];
    __IO reg32_t IPR[60]; /* four 8-bit priority fields per word */
    reg32_t RESERVED5[644];
    __O reg32_t STIR;
} NVIC_Type;

typedef struct {
    __I reg32_t CPUID;
    __IO reg32_t ICSR;
    __IO reg32_t VTOR;
    __IO reg32_t AIRCR;
    __IO reg32_t SCR;
    __IO reg32_t CCR;
    /* Exception n uses byte n - 4, so SysTick (15) is byte 11, the top byte of SHPR[2]. */
    __IO reg32_t SHPR[3]; /* priorities of the system exceptions 4..15, four per word */
    __IO reg32_t SHCSR;
    __IO reg32_t CFSR;
    __IO reg32_t HFSR;
    __IO reg32_t DFSR;
    __IO reg32_t MMFAR;
    __IO reg32_t BFAR;
    __IO reg32_t AFSR;
    __I reg32_t PFR[2];
    __I reg32_t DFR;
    __I reg32_t ADR;
    __I reg32_t MMFR[4];
    __I reg32_t ISAR[5];
    reg32_t RESERVED0[5];
    __IO reg32_t CPACR;
} SCB_Type;

typedef struct {
    __IO reg32_t CTRL;
    __IO reg32_t LOAD;
    /* Any write clears the counter to zero, whatever value is written. */
    __IO reg32_t VAL;
    __I reg32_t CALIB;
} SysTick_Type;

#define SCS_BASE (0xE000E000UL)
#define SysTick_BASE (SCS_BASE + 0x0010UL)
#define NVIC_BASE (SCS_BASE + 0x0100UL)
#define SCB_BASE (SCS_BASE + 0x0D00UL)

#define SCB_ICSR_PENDSVSET_Msk (1U << 28)
#define SCB_ICSR_PENDSVCLR_Msk (1U << 27)
#define SCB_ICSR_PENDSTSET_Msk (1U << 26)
#define SCB_ICSR_PENDSTCLR_Msk (1U << 25)
#define SCB_ICSR_VECTACTIVE_Msk (0x1FFU)
#define SCB_AIRCR_VECTKEY_Pos 16U
/* The core ignores an AIRCR write whose upper half lacks the key. The key does not read back as
   written, so an update must replace this field as well as the bits it changes. */
#define SCB_AIRCR_VECTKEY_Msk (0xFFFFU << SCB_AIRCR_VECTKEY_Pos)
#define SCB_AIRCR_PRIGROUP_Pos 8U
#define SCB_AIRCR_PRIGROUP_Msk (7U << SCB_AIRCR_PRIGROUP_Pos)
#define SCB_AIRCR_SYSRESETREQ_Msk (1U << 2)
/* Reading CTRL clears this flag, so one poll consumes the event. */
#define SysTick_CTRL_COUNTFLAG_Msk (1U << 16)
#define SysTick_CTRL_CLKSOURCE_Msk (1U << 2)
#define SysTick_CTRL_TICKINT_Msk (1U << 1)
#define SysTick_CTRL_ENABLE_Msk (1U << 0)
/* The counter has 24 bits and a period lasts LOAD + 1 ticks; LOAD = 99999 gives 1 ms at 100 MHz. */
#define SysTick_LOAD_RELOAD_Msk (0xFFFFFFU)

#if defined(VIRTUAL_BOARD)
#include "vmcu/core_access.h"
#define SCB (&VMCU_SCB)
#define SysTick (&VMCU_SysTick)
#define NVIC (&VMCU_NVIC)
extern SCB_Type VMCU_SCB;
extern SysTick_Type VMCU_SysTick;
extern NVIC_Type VMCU_NVIC;

static inline void __NOP(void) {
    vmcu::nop();
}
static inline void __WFI(void) {
    vmcu::waitForInterrupt();
}
static inline void __DSB(void) {
    vmcu::nop();
}
static inline void __ISB(void) {
    vmcu::nop();
}
static inline void __DMB(void) {
    vmcu::nop();
}
/* Masking does not count: after two disables, a single enable lets interrupts in again. */
static inline void __disable_irq(void) {
    vmcu::setPrimask(1);
}
static inline void __enable_irq(void) {
    vmcu::setPrimask(0);
}
static inline uint32_t __get_PRIMASK(void) {
    return vmcu::primask();
}
static inline void __set_PRIMASK(uint32_t v) {
    vmcu::setPrimask(v & 1u);
}
static inline uint32_t __get_BASEPRI(void) {
    return vmcu::basepri();
}
static inline void __set_BASEPRI(uint32_t v) {
    vmcu::setBasepri(v);
}
static inline uint32_t __get_IPSR(void) {
    return vmcu::activeException();
}
#else
#define SCB ((SCB_Type*)SCB_BASE)
#define SysTick ((SysTick_Type*)SysTick_BASE)
#define NVIC ((NVIC_Type*)NVIC_BASE)

static inline __attribute__((always_inline)) void __NOP(void) {
    __asm volatile("nop");
}
static inline __attribute__((always_inline)) void __WFI(void) {
    __asm volatile("wfi");
}
/* The "memory" clobber also keeps the compiler from moving memory accesses across the barrier. */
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
/* The value is a raw priority byte with the level in its upper four bits: 0x50 masks levels 5 to
   15, while 0 masks nothing. */
static inline __attribute__((always_inline)) void __set_BASEPRI(uint32_t v) {
    __asm volatile("msr basepri, %0" ::"r"(v) : "memory");
}
/* Zero means thread mode; a device interrupt reads as its IRQ number plus 16. */
static inline __attribute__((always_inline)) uint32_t __get_IPSR(void) {
    uint32_t r;
    __asm volatile("mrs %0, ipsr" : "=r"(r));
    return r;
}
#endif

/* Core helpers (NVIC_SystemReset, NVIC_SetPriority, ...), written against the structures above. */
#ifdef __cplusplus
extern "C" {
#endif
void NVIC_SystemReset(void) __attribute__((noreturn));
void NVIC_EnableIRQ(IRQn_Type irq);
void NVIC_DisableIRQ(IRQn_Type irq);
void NVIC_SetPendingIRQ(IRQn_Type irq);
void NVIC_ClearPendingIRQ(IRQn_Type irq);
void NVIC_SetPriority(IRQn_Type irq, uint32_t priority);
uint32_t NVIC_GetPriority(IRQn_Type irq);
void NVIC_SetPriorityGrouping(uint32_t group);
uint32_t SysTick_Config(uint32_t ticks);
#ifdef __cplusplus
}
#endif
#define __NVIC_PRIO_BITS 4U
