/* The STM32F412RE as the software sees it: interrupt numbers, the register blocks of the Cortex-M4 core and of
 * the peripherals, their base addresses, the peripheral instances and the bit definitions, written from the
 * reference manual (RM0402) and the Cortex-M4 generic user guide. Both the peripheral library and the virtual
 * MCU stand on this description.
 *
 * What a register word is and where an instance lives belong to the board: "chip_binding.h" (the chip's, or
 * the virtual board's) defines reg32_t, __IO/__I/__O, STM32F412_INSTANCE(type, base) and the core
 * instructions (__NOP, __WFI, PRIMASK, BASEPRI). */
#pragma once
#include <stdint.h>

/* Negative values are core exceptions, the others NVIC lines. Adding 16 gives the exception number
   and so the place in the vector table: SysTick is 15, TIM2 is 44. The values are fixed by the
   hardware. */
typedef enum {
    NonMaskableInt_IRQn = -14,
    HardFault_IRQn = -13,
    MemoryManagement_IRQn = -12,
    BusFault_IRQn = -11,
    UsageFault_IRQn = -10,
    SVCall_IRQn = -5,
    DebugMonitor_IRQn = -4,
    PendSV_IRQn = -2,
    SysTick_IRQn = -1,
    WWDG_IRQn = 0,
    PVD_IRQn = 1,
    TAMP_STAMP_IRQn = 2,
    RTC_WKUP_IRQn = 3,
    FLASH_IRQn = 4,
    RCC_IRQn = 5,
    EXTI0_IRQn = 6,
    EXTI1_IRQn = 7,
    EXTI2_IRQn = 8,
    EXTI3_IRQn = 9,
    EXTI4_IRQn = 10,
    ADC_IRQn = 18,
    EXTI9_5_IRQn = 23,
    /* TIM9, TIM10 and TIM11 have no lines of their own but share three of TIM1's, so enabling or
       disabling one of these affects both timers. */
    TIM1_BRK_TIM9_IRQn = 24,
    TIM1_UP_TIM10_IRQn = 25,
    TIM1_TRG_COM_TIM11_IRQn = 26,
    TIM1_CC_IRQn = 27,
    TIM2_IRQn = 28,
    TIM3_IRQn = 29,
    TIM4_IRQn = 30,
    SPI1_IRQn = 35,
    SPI2_IRQn = 36,
    USART1_IRQn = 37,
    USART2_IRQn = 38,
    USART3_IRQn = 39,
    EXTI15_10_IRQn = 40,
    TIM5_IRQn = 50,
    SPI3_IRQn = 51,
    TIM6_IRQn = 54,
    TIM7_IRQn = 55,
    /* Above 63, so it falls in the third word of the NVIC registers: 71 is word 2, bit 7. */
    USART6_IRQn = 71,
    FPU_IRQn = 81,
} IRQn_Type;

#include "chip_binding.h"

/* ---------------------------------------------------------------------------------------------------------
 * Cortex-M4 core peripherals (NVIC, SCB, SysTick)
 * ------------------------------------------------------------------------------------------------------- */
typedef struct {
    /* One bit per line: line n is bit n % 32 of word n / 32. Writing 1 enables and writing 0 does
       nothing, so a plain store of one bit is enough. */
    __IO reg32_t ISER[8];
    /* Eight words and this gap of 24 make 0x80 bytes, which puts ICER at 0x80, ISPR at 0x100 and
       ICPR at 0x180. Changing a gap moves every register after it. */
    reg32_t RESERVED0[24];
    /* Writing 1 disables the line; reading shows which lines are enabled, just as ISER does. */
    __IO reg32_t ICER[8];
    reg32_t RESERVED1[24];
    __IO reg32_t ISPR[8];
    reg32_t RESERVED2[24];
    /* Removes the pending state only. If the peripheral still asserts its request, the line
       becomes pending again. */
    __IO reg32_t ICPR[8];
    reg32_t RESERVED3[24];
    __IO reg32_t IABR[8];
    /* IABR ends at 0x220; 56 words (0xE0 bytes) bring IPR to 0x300. */
    reg32_t RESERVED4[56];
    __IO reg32_t IPR[60]; /* four 8-bit priority fields per word */
    /* Runs from 0x3F0 to STIR at 0xE00 and passes over the SCB, which has its own structure at
       0xE000ED00. */
    reg32_t RESERVED5[644];
    /* Writing a line number here makes that interrupt pending. */
    __O reg32_t STIR;
} NVIC_Type;

typedef struct {
    __I reg32_t CPUID;
    __IO reg32_t ICSR;
    /* Address of the vector table. The table must be aligned to its size rounded up to a power of
       two. */
    __IO reg32_t VTOR;
    /* A write counts only if its upper half carries the key; otherwise the hardware ignores it. */
    __IO reg32_t AIRCR;
    __IO reg32_t SCR;
    __IO reg32_t CCR;
    /* Exception n is byte n - 4: SysTick (15) is byte 11, the top byte of SHPR[2], and PendSV (14)
       is the byte below it. */
    __IO reg32_t SHPR[3]; /* priorities of the system exceptions 4..15, four per word */
    __IO reg32_t SHCSR;
    /* Three status fields in one word: memory management in bits 0 to 7, bus faults in 8 to 15,
       usage faults in 16 to 31. Bits are cleared by writing 1. */
    __IO reg32_t CFSR;
    __IO reg32_t HFSR;
    __IO reg32_t DFSR;
    /* Holds a usable address only while its valid bit in CFSR is set; the same goes for BFAR. */
    __IO reg32_t MMFAR;
    __IO reg32_t BFAR;
    __IO reg32_t AFSR;
    __I reg32_t PFR[2];
    __I reg32_t DFR;
    __I reg32_t ADR;
    __I reg32_t MMFR[4];
    __I reg32_t ISAR[5];
    /* Five words from 0x74 bring CPACR to its place at 0x88. */
    reg32_t RESERVED0[5];
    /* Access rights of the coprocessors. Until SystemInit opens the floating-point unit here, a
       floating-point instruction raises a usage fault. */
    __IO reg32_t CPACR;
} SCB_Type;

typedef struct {
    /* Reading this register clears COUNTFLAG, so a second reader can miss the wrap. */
    __IO reg32_t CTRL;
    /* The period is LOAD + 1 clocks: 99999 gives 1 ms at 100 MHz. */
    __IO reg32_t LOAD;
    /* Counts down. Writing any value sets it to 0 and clears COUNTFLAG. */
    __IO reg32_t VAL;
    __I reg32_t CALIB;
} SysTick_Type;

/* The system control space, at the same address on each Cortex-M4. The blocks below are offsets
   into it: SysTick at 0xE000E010, NVIC at 0xE000E100, SCB at 0xE000ED00. */
#define SCS_BASE (0xE000E000UL)
#define SysTick_BASE (SCS_BASE + 0x0010UL)
#define NVIC_BASE (SCS_BASE + 0x0100UL)
#define SCB_BASE (SCS_BASE + 0x0D00UL)

/* Setting and clearing have separate bits, and a 0 written to them has no effect, so store the
   single mask rather than OR it into ICSR. */
#define SCB_ICSR_PENDSVSET_Msk (1U << 28)
#define SCB_ICSR_PENDSVCLR_Msk (1U << 27)
#define SCB_ICSR_PENDSTSET_Msk (1U << 26)
#define SCB_ICSR_PENDSTCLR_Msk (1U << 25)
/* Number of the running exception, 0 outside handlers. In the TIM2 handler it reads 28 + 16 = 44. */
#define SCB_ICSR_VECTACTIVE_Msk (0x1FFU)
#define SCB_AIRCR_VECTKEY_Pos 16U
#define SCB_AIRCR_VECTKEY_Msk (0xFFFFU << SCB_AIRCR_VECTKEY_Pos)
#define SCB_AIRCR_PRIGROUP_Pos 8U
/* Splits each priority into a preempting part and a sub-priority. With four priority bits, group 3
   makes all four preempting and group 5 leaves two for each part. */
#define SCB_AIRCR_PRIGROUP_Msk (7U << SCB_AIRCR_PRIGROUP_Pos)
#define SCB_AIRCR_SYSRESETREQ_Msk (1U << 2)
#define SysTick_CTRL_COUNTFLAG_Msk (1U << 16)
#define SysTick_CTRL_CLKSOURCE_Msk (1U << 2)
#define SysTick_CTRL_TICKINT_Msk (1U << 1)
#define SysTick_CTRL_ENABLE_Msk (1U << 0)
/* The counter has 24 bits, so one period is at most 16777216 clocks, about 168 ms at 100 MHz. */
#define SysTick_LOAD_RELOAD_Msk (0xFFFFFFU)

/* Floating-point context control: FPCCR (automatic and lazy state preservation), FPCAR, FPDSCR. */
typedef struct {
    __IO reg32_t FPCCR;
    __IO reg32_t FPCAR;
    __IO reg32_t FPDSCR;
} FPU_Type;
#define FPU_BASE (SCS_BASE + 0x0F34UL)

/* Names such as this expand to the binding's macro at each use, so the same source runs against
   the chip's registers or the virtual board's. */
#define SCB STM32F412_INSTANCE(SCB_Type, SCB_BASE)
#define FPU STM32F412_INSTANCE(FPU_Type, FPU_BASE)
#define SysTick STM32F412_INSTANCE(SysTick_Type, SysTick_BASE)
#define NVIC STM32F412_INSTANCE(NVIC_Type, NVIC_BASE)

/* ---------------------------------------------------------------------------------------------------------
 * Peripheral register structures. Every field, reserved gaps included, is one 32-bit register word, so the
 * offsets are those of the reference manual's register maps.
 * ------------------------------------------------------------------------------------------------------- */

typedef struct {
    /* Holds the on and ready bits of the oscillators and PLLs. A ready bit follows its on bit
       after a delay and must be polled before the clock is used. */
    __IO reg32_t CR;         /* 0x00 clock control */
    __IO reg32_t PLLCFGR;    /* 0x04 PLL configuration */
    __IO reg32_t CFGR;       /* 0x08 clock configuration */
    __IO reg32_t CIR;        /* 0x0C clock interrupt */
    /* The reset registers use the same bit positions as the matching clock-enable registers, which
       lets one peripheral mask serve both. */
    __IO reg32_t AHB1RSTR;   /* 0x10 */
    __IO reg32_t AHB2RSTR;   /* 0x14 */
    __IO reg32_t AHB3RSTR;   /* 0x18 */
    reg32_t RESERVED0;       /* 0x1C */
    __IO reg32_t APB1RSTR;   /* 0x20 */
    __IO reg32_t APB2RSTR;   /* 0x24 */
    reg32_t RESERVED1[2];    /* 0x28 */
    __IO reg32_t AHB1ENR;    /* 0x30 */
    __IO reg32_t AHB2ENR;    /* 0x34 */
    __IO reg32_t AHB3ENR;    /* 0x38 */
    reg32_t RESERVED2;       /* 0x3C */
    __IO reg32_t APB1ENR;    /* 0x40 */
    __IO reg32_t APB2ENR;    /* 0x44 */
    reg32_t RESERVED3[2];    /* 0x48 */
    /* The LPENR registers choose which clocks keep running while the core sleeps; a peripheral
       whose bit is clear here stops in sleep even if it is enabled in ENR. */
    __IO reg32_t AHB1LPENR;  /* 0x50 */
    __IO reg32_t AHB2LPENR;  /* 0x54 */
    __IO reg32_t AHB3LPENR;  /* 0x58 */
    reg32_t RESERVED4;       /* 0x5C */
    __IO reg32_t APB1LPENR;  /* 0x60 */
    __IO reg32_t APB2LPENR;  /* 0x64 */
    reg32_t RESERVED5[2];    /* 0x68 */
    /* Part of the backup domain: it is write-protected until DBP is set in PWR->CR, and it
       survives a system reset. */
    __IO reg32_t BDCR;       /* 0x70 backup domain control */
    /* The reset flags add up over successive resets until RMVF is written, so clear them once they
       have been read. */
    __IO reg32_t CSR;        /* 0x74 control/status (reset flags) */
    reg32_t RESERVED6[2];    /* 0x78 */
    __IO reg32_t SSCGR;      /* 0x80 spread spectrum */
    __IO reg32_t PLLI2SCFGR; /* 0x84 */
    reg32_t RESERVED7;       /* 0x88 */
    __IO reg32_t DCKCFGR;    /* 0x8C dedicated clocks */
    __IO reg32_t CKGATENR;   /* 0x90 clock gating */
    __IO reg32_t DCKCFGR2;   /* 0x94 dedicated clocks 2 */
} RCC_TypeDef;

typedef struct {
    /* Two bits per pin: pin n takes bits 2n and 2n + 1. OSPEEDR and PUPDR are laid out the same
       way, OTYPER with one bit per pin. */
    __IO reg32_t MODER;   /* 0x00 */
    __IO reg32_t OTYPER;  /* 0x04 */
    __IO reg32_t OSPEEDR; /* 0x08 */
    __IO reg32_t PUPDR;   /* 0x0C */
    __IO reg32_t IDR;     /* 0x10 */
    __IO reg32_t ODR;     /* 0x14 */
    /* The low half sets pins and the high half clears them, in a single store that an interrupt
       cannot split. Pin 5 goes high with 1 << 5 and low with 1 << 21. */
    __IO reg32_t BSRR;    /* 0x18 */
    __IO reg32_t LCKR;    /* 0x1C */
    /* Four bits per pin, eight pins per word: pin 9 is AFR[1], bits 4 to 7. */
    __IO reg32_t AFR[2];  /* 0x20 AFRL, 0x24 AFRH */
} GPIO_TypeDef;

typedef struct {
    /* One layout serves all the timers, though the smaller ones lack some registers: RCR and BDTR
       belong to TIM1, and TIM9 to TIM11 have fewer compare channels. */
    __IO reg32_t CR1;   /* 0x00 */
    __IO reg32_t CR2;   /* 0x04 */
    __IO reg32_t SMCR;  /* 0x08 */
    __IO reg32_t DIER;  /* 0x0C */
    __IO reg32_t SR;    /* 0x10 */
    __IO reg32_t EGR;   /* 0x14 */
    __IO reg32_t CCMR1; /* 0x18 */
    __IO reg32_t CCMR2; /* 0x1C */
    __IO reg32_t CCER;  /* 0x20 */
    /* 32 bits wide on TIM2 and TIM5, 16 bits on the others; ARR and the compare registers follow
       the same widths. */
    __IO reg32_t CNT;   /* 0x24 */
    __IO reg32_t PSC;   /* 0x28 */
    __IO reg32_t ARR;   /* 0x2C */
    __IO reg32_t RCR;   /* 0x30 */
    __IO reg32_t CCR1;  /* 0x34 */
    __IO reg32_t CCR2;  /* 0x38 */
    __IO reg32_t CCR3;  /* 0x3C */
    __IO reg32_t CCR4;  /* 0x40 */
    __IO reg32_t BDTR;  /* 0x44 */
    __IO reg32_t DCR;   /* 0x48 */
    __IO reg32_t DMAR;  /* 0x4C */
    __IO reg32_t OR;    /* 0x50 */
} TIM_TypeDef;

typedef struct {
    __IO reg32_t SR;   /* 0x00 */
    /* One address for two hardware registers: a write goes to the transmitter, a read comes from
       the receiver and clears RXNE. */
    __IO reg32_t DR;   /* 0x04 */
    __IO reg32_t BRR;  /* 0x08 */
    __IO reg32_t CR1;  /* 0x0C */
    __IO reg32_t CR2;  /* 0x10 */
    __IO reg32_t CR3;  /* 0x14 */
    __IO reg32_t GTPR; /* 0x18 */
} USART_TypeDef;

typedef struct {
    __IO reg32_t CR1;     /* 0x00 */
    __IO reg32_t CR2;     /* 0x04 */
    __IO reg32_t SR;      /* 0x08 */
    /* As with the USART, writes feed the transmit buffer and reads take from the receive buffer. */
    __IO reg32_t DR;      /* 0x0C */
    __IO reg32_t CRCPR;   /* 0x10 */
    __IO reg32_t RXCRCR;  /* 0x14 */
    __IO reg32_t TXCRCR;  /* 0x18 */
    __IO reg32_t I2SCFGR; /* 0x1C */
    __IO reg32_t I2SPR;   /* 0x20 */
} SPI_TypeDef;

typedef struct {
    __IO reg32_t SR;    /* 0x00 */
    __IO reg32_t CR1;   /* 0x04 */
    __IO reg32_t CR2;   /* 0x08 */
    /* Three bits per channel select the sampling time: channel 10 is bits 0 to 2, channel 11 bits
       3 to 5. */
    __IO reg32_t SMPR1; /* 0x0C channels 10..18 */
    __IO reg32_t SMPR2; /* 0x10 channels 0..9 */
    __IO reg32_t JOFR1; /* 0x14 */
    __IO reg32_t JOFR2; /* 0x18 */
    __IO reg32_t JOFR3; /* 0x1C */
    __IO reg32_t JOFR4; /* 0x20 */
    __IO reg32_t HTR;   /* 0x24 */
    __IO reg32_t LTR;   /* 0x28 */
    __IO reg32_t SQR1;  /* 0x2C */
    __IO reg32_t SQR2;  /* 0x30 */
    /* The sequence runs backwards through the registers: SQR3 holds conversions 1 to 6, SQR2 7 to
       12, and SQR1 13 to 16 with the length. Each entry is a five-bit channel number. */
    __IO reg32_t SQR3;  /* 0x34 */
    __IO reg32_t JSQR;  /* 0x38 */
    __IO reg32_t JDR1;  /* 0x3C */
    __IO reg32_t JDR2;  /* 0x40 */
    __IO reg32_t JDR3;  /* 0x44 */
    __IO reg32_t JDR4;  /* 0x48 */
    __IO reg32_t DR;    /* 0x4C */
} ADC_TypeDef;

typedef struct {
    __IO reg32_t CSR; /* 0x00 (ADC1 + 0x300) */
    __IO reg32_t CCR; /* 0x04 */
    __IO reg32_t CDR; /* 0x08 */
} ADC_Common_TypeDef;

typedef struct {
    /* Write-only in effect: it takes the keys that unlock PR and RLR, reload the counter or start
       the watchdog. */
    __IO reg32_t KR;  /* 0x00 key */
    __IO reg32_t PR;  /* 0x04 prescaler */
    __IO reg32_t RLR; /* 0x08 reload */
    __IO reg32_t SR;  /* 0x0C status */
} IWDG_TypeDef;

typedef struct {
    __IO reg32_t ACR;     /* 0x00 access control */
    /* Takes the two unlock keys in order. A wrong value or order keeps CR locked until the next
       reset. */
    __IO reg32_t KEYR;    /* 0x04 */
    __IO reg32_t OPTKEYR; /* 0x08 */
    __IO reg32_t SR;      /* 0x0C */
    __IO reg32_t CR;      /* 0x10 */
    __IO reg32_t OPTCR;   /* 0x14 */
} FLASH_TypeDef;

typedef struct {
    __IO reg32_t CR;  /* 0x00 */
    __IO reg32_t CSR; /* 0x04 */
} PWR_TypeDef;

/* The 96-bit unique device ID: bits 31:0, 63:32, 95:64. */
typedef struct {
    __I reg32_t ID[3];
} UID_TypeDef;

/* ---------------------------------------------------------------------------------------------------------
 * Base addresses
 * ------------------------------------------------------------------------------------------------------- */
#define FLASH_BASE (0x08000000UL)
#define SRAM1_BASE (0x20000000UL)
#define PERIPH_BASE (0x40000000UL)
/* Each bit of the first megabyte has its own word in this alias: base + byte offset * 32 + bit *
   4. PLLON, bit 24 at offset 0x23800, is the word at 0x42470060. */
#define SRAM_BB_BASE (0x22000000UL)
#define PERIPH_BB_BASE (0x42000000UL)
#define UID_BASE (0x1FFF7A10UL)
/* A 16-bit value, the flash size in Kbytes. The address is not a multiple of four, so read it as a
   half-word. */
#define FLASHSIZE_BASE (0x1FFF7A22UL)

#define APB1PERIPH_BASE PERIPH_BASE
#define APB2PERIPH_BASE (PERIPH_BASE + 0x00010000UL)
#define AHB1PERIPH_BASE (PERIPH_BASE + 0x00020000UL)

/* Each peripheral block starts on a 0x400-byte boundary, whatever the size of its structure. */
#define TIM2_BASE (APB1PERIPH_BASE + 0x0000UL)
#define TIM3_BASE (APB1PERIPH_BASE + 0x0400UL)
#define TIM4_BASE (APB1PERIPH_BASE + 0x0800UL)
#define TIM5_BASE (APB1PERIPH_BASE + 0x0C00UL)
#define TIM6_BASE (APB1PERIPH_BASE + 0x1000UL)
#define TIM7_BASE (APB1PERIPH_BASE + 0x1400UL)
#define IWDG_BASE (APB1PERIPH_BASE + 0x3000UL)
#define SPI2_BASE (APB1PERIPH_BASE + 0x3800UL)
#define SPI3_BASE (APB1PERIPH_BASE + 0x3C00UL)
#define USART2_BASE (APB1PERIPH_BASE + 0x4400UL)
#define USART3_BASE (APB1PERIPH_BASE + 0x4800UL)
#define PWR_BASE (APB1PERIPH_BASE + 0x7000UL)

#define TIM1_BASE (APB2PERIPH_BASE + 0x0000UL)
#define TIM8_BASE (APB2PERIPH_BASE + 0x0400UL)
#define USART1_BASE (APB2PERIPH_BASE + 0x1000UL)
#define USART6_BASE (APB2PERIPH_BASE + 0x1400UL)
#define ADC1_BASE (APB2PERIPH_BASE + 0x2000UL)
/* The common ADC registers, 0x300 above ADC1. */
#define ADC_BASE (APB2PERIPH_BASE + 0x2300UL)
#define SPI1_BASE (APB2PERIPH_BASE + 0x3000UL)
#define SPI4_BASE (APB2PERIPH_BASE + 0x3400UL)
#define TIM9_BASE (APB2PERIPH_BASE + 0x4000UL)
#define TIM10_BASE (APB2PERIPH_BASE + 0x4400UL)
#define TIM11_BASE (APB2PERIPH_BASE + 0x4800UL)

#define GPIOA_BASE (AHB1PERIPH_BASE + 0x0000UL)
#define GPIOB_BASE (AHB1PERIPH_BASE + 0x0400UL)
#define GPIOC_BASE (AHB1PERIPH_BASE + 0x0800UL)
#define GPIOD_BASE (AHB1PERIPH_BASE + 0x0C00UL)
#define GPIOE_BASE (AHB1PERIPH_BASE + 0x1000UL)
#define GPIOH_BASE (AHB1PERIPH_BASE + 0x1C00UL)
#define RCC_BASE (AHB1PERIPH_BASE + 0x3800UL)
/* The flash controller's registers, as opposed to FLASH_BASE, where the flash memory itself is
   mapped. */
#define FLASH_R_BASE (AHB1PERIPH_BASE + 0x3C00UL)


/* ---------------------------------------------------------------------------------------------------------
 * Peripheral instances, each named once: where its register block lives comes from the board's binding.
 * ------------------------------------------------------------------------------------------------------- */
#define GPIOA STM32F412_INSTANCE(GPIO_TypeDef, GPIOA_BASE)
#define GPIOB STM32F412_INSTANCE(GPIO_TypeDef, GPIOB_BASE)
#define GPIOC STM32F412_INSTANCE(GPIO_TypeDef, GPIOC_BASE)
#define GPIOD STM32F412_INSTANCE(GPIO_TypeDef, GPIOD_BASE)
/* An instance added to this list also needs its entry in STM32F412_REGISTER_BLOCKS, from which the
   address map and the virtual bus are built. */
#define RCC STM32F412_INSTANCE(RCC_TypeDef, RCC_BASE)
#define TIM1 STM32F412_INSTANCE(TIM_TypeDef, TIM1_BASE)
#define TIM2 STM32F412_INSTANCE(TIM_TypeDef, TIM2_BASE)
#define TIM3 STM32F412_INSTANCE(TIM_TypeDef, TIM3_BASE)
#define TIM4 STM32F412_INSTANCE(TIM_TypeDef, TIM4_BASE)
#define TIM5 STM32F412_INSTANCE(TIM_TypeDef, TIM5_BASE)
#define TIM9 STM32F412_INSTANCE(TIM_TypeDef, TIM9_BASE)
#define TIM10 STM32F412_INSTANCE(TIM_TypeDef, TIM10_BASE)
#define TIM11 STM32F412_INSTANCE(TIM_TypeDef, TIM11_BASE)
#define USART1 STM32F412_INSTANCE(USART_TypeDef, USART1_BASE)
#define USART2 STM32F412_INSTANCE(USART_TypeDef, USART2_BASE)
#define USART6 STM32F412_INSTANCE(USART_TypeDef, USART6_BASE)
#define SPI1 STM32F412_INSTANCE(SPI_TypeDef, SPI1_BASE)
#define SPI2 STM32F412_INSTANCE(SPI_TypeDef, SPI2_BASE)
#define SPI3 STM32F412_INSTANCE(SPI_TypeDef, SPI3_BASE)
#define ADC1 STM32F412_INSTANCE(ADC_TypeDef, ADC1_BASE)
#define ADC STM32F412_INSTANCE(ADC_Common_TypeDef, ADC_BASE)
#define IWDG STM32F412_INSTANCE(IWDG_TypeDef, IWDG_BASE)
#define FLASH STM32F412_INSTANCE(FLASH_TypeDef, FLASH_R_BASE)
#define PWR STM32F412_INSTANCE(PWR_TypeDef, PWR_BASE)
#define UID STM32F412_INSTANCE(UID_TypeDef, UID_BASE)

/* Every register block of the chip, core blocks included: X(name, type, base address, bus of its clock gate,
 * gate bit in RCC_xxxENR, (interrupt lines)). Blocks that are always clocked name the bus None. The address
 * map (stm32f412_address_map.h) and the virtual MCU's bus are built from this one list. The NVIC's block
 * spans the SCB and the FPU registers as reserved words, so those come first: the first block that holds an
 * address answers for it. */
#define STM32F412_REGISTER_BLOCKS(X) \
    X(SysTick, SysTick_Type, SysTick_BASE, None, 0, (SysTick_IRQn)) \
    X(SCB, SCB_Type, SCB_BASE, None, 0, (MemoryManagement_IRQn, BusFault_IRQn, UsageFault_IRQn, SVCall_IRQn, PendSV_IRQn)) \
    X(FPU, FPU_Type, FPU_BASE, None, 0, (FPU_IRQn)) \
    X(NVIC, NVIC_Type, NVIC_BASE, None, 0, ()) \
    X(TIM2, TIM_TypeDef, TIM2_BASE, Apb1, 0, (TIM2_IRQn)) \
    X(TIM3, TIM_TypeDef, TIM3_BASE, Apb1, 1, (TIM3_IRQn)) \
    X(TIM4, TIM_TypeDef, TIM4_BASE, Apb1, 2, (TIM4_IRQn)) \
    X(TIM5, TIM_TypeDef, TIM5_BASE, Apb1, 3, (TIM5_IRQn)) \
    X(IWDG, IWDG_TypeDef, IWDG_BASE, None, 0, ()) \
    X(SPI2, SPI_TypeDef, SPI2_BASE, Apb1, 14, (SPI2_IRQn)) \
    X(SPI3, SPI_TypeDef, SPI3_BASE, Apb1, 15, (SPI3_IRQn)) \
    X(USART2, USART_TypeDef, USART2_BASE, Apb1, 17, (USART2_IRQn)) \
    X(PWR, PWR_TypeDef, PWR_BASE, Apb1, 28, (PVD_IRQn)) \
    X(TIM1, TIM_TypeDef, TIM1_BASE, Apb2, 0, (TIM1_BRK_TIM9_IRQn, TIM1_UP_TIM10_IRQn, TIM1_TRG_COM_TIM11_IRQn, TIM1_CC_IRQn)) \
    X(USART1, USART_TypeDef, USART1_BASE, Apb2, 4, (USART1_IRQn)) \
    X(USART6, USART_TypeDef, USART6_BASE, Apb2, 5, (USART6_IRQn)) \
    X(ADC1, ADC_TypeDef, ADC1_BASE, Apb2, 8, (ADC_IRQn)) \
    X(ADC, ADC_Common_TypeDef, ADC_BASE, Apb2, 8, (ADC_IRQn)) \
    X(SPI1, SPI_TypeDef, SPI1_BASE, Apb2, 12, (SPI1_IRQn)) \
    X(TIM9, TIM_TypeDef, TIM9_BASE, Apb2, 16, (TIM1_BRK_TIM9_IRQn)) \
    X(TIM10, TIM_TypeDef, TIM10_BASE, Apb2, 17, (TIM1_UP_TIM10_IRQn)) \
    X(TIM11, TIM_TypeDef, TIM11_BASE, Apb2, 18, (TIM1_TRG_COM_TIM11_IRQn)) \
    X(GPIOA, GPIO_TypeDef, GPIOA_BASE, Ahb1, 0, ()) \
    X(GPIOB, GPIO_TypeDef, GPIOB_BASE, Ahb1, 1, ()) \
    X(GPIOC, GPIO_TypeDef, GPIOC_BASE, Ahb1, 2, ()) \
    X(GPIOD, GPIO_TypeDef, GPIOD_BASE, Ahb1, 3, ()) \
    X(RCC, RCC_TypeDef, RCC_BASE, None, 0, (RCC_IRQn)) \
    X(FLASH, FLASH_TypeDef, FLASH_R_BASE, None, 0, (FLASH_IRQn)) \
    X(UID, UID_TypeDef, UID_BASE, None, 0, ())

/* Block sizes in register words; holds on both builds. */
#ifdef __cplusplus
#define STM32F4_WORDS(type, n) static_assert(sizeof(type) == (n) * sizeof(reg32_t), #type " layout")
#else
/* Sizes are compared in multiples of reg32_t, not in bytes, so the check holds even where a
   register word is not a plain 32-bit integer. */
#define STM32F4_WORDS(type, n) _Static_assert(sizeof(type) == (n) * sizeof(reg32_t), #type " layout")
#endif
/* The manual's map ends at 0x94, so the block is 0x98 bytes or 38 words. A gap of the wrong length
   breaks the build here rather than at run time. */
STM32F4_WORDS(RCC_TypeDef, 0x98 / 4);
STM32F4_WORDS(GPIO_TypeDef, 0x28 / 4);
STM32F4_WORDS(TIM_TypeDef, 0x54 / 4);
STM32F4_WORDS(USART_TypeDef, 0x1C / 4);
STM32F4_WORDS(SPI_TypeDef, 0x24 / 4);
STM32F4_WORDS(ADC_TypeDef, 0x50 / 4);
STM32F4_WORDS(ADC_Common_TypeDef, 3);
STM32F4_WORDS(IWDG_TypeDef, 4);
STM32F4_WORDS(FLASH_TypeDef, 6);
STM32F4_WORDS(PWR_TypeDef, 2);
#undef STM32F4_WORDS

#if defined(STM32F412_PLAIN_REGISTER_WORDS) && defined(__cplusplus)
#include <stddef.h>
/* Register offsets from the manual's register maps (plain words on the chip). */
static_assert(offsetof(RCC_TypeDef, APB1RSTR) == 0x20, "RCC layout");
/* The size checks cannot see two errors that cancel out; these offsets pin registers that follow
   the reserved gaps. */
static_assert(offsetof(RCC_TypeDef, AHB1ENR) == 0x30, "RCC layout");
static_assert(offsetof(RCC_TypeDef, APB2ENR) == 0x44, "RCC layout");
static_assert(offsetof(RCC_TypeDef, CSR) == 0x74, "RCC layout");
static_assert(offsetof(RCC_TypeDef, DCKCFGR) == 0x8C, "RCC layout");
static_assert(offsetof(GPIO_TypeDef, AFR) == 0x20, "GPIO layout");
static_assert(offsetof(TIM_TypeDef, CCR4) == 0x40, "TIM layout");
static_assert(offsetof(TIM_TypeDef, OR) == 0x50, "TIM layout");
static_assert(offsetof(USART_TypeDef, GTPR) == 0x18, "USART layout");
static_assert(offsetof(SPI_TypeDef, I2SPR) == 0x20, "SPI layout");
static_assert(offsetof(ADC_TypeDef, SQR3) == 0x34, "ADC layout");
static_assert(offsetof(ADC_TypeDef, DR) == 0x4C, "ADC layout");
static_assert(offsetof(FLASH_TypeDef, OPTCR) == 0x14, "FLASH layout");
#endif

/* ---------------------------------------------------------------------------------------------------------
 * Bit definitions
 * ------------------------------------------------------------------------------------------------------- */

/* RCC_CR */
#define RCC_CR_HSION (1U << 0)
#define RCC_CR_HSIRDY (1U << 1)
#define RCC_CR_HSITRIM_Pos 3U
#define RCC_CR_HSITRIM (0x1FU << 3)
#define RCC_CR_HSICAL (0xFFU << 8)
#define RCC_CR_HSEON (1U << 16)
#define RCC_CR_HSERDY (1U << 17)
#define RCC_CR_HSEBYP (1U << 18)
/* If HSE fails while this is set, the hardware falls back to HSI and raises the non-maskable
   interrupt. */
#define RCC_CR_CSSON (1U << 19)
#define RCC_CR_PLLON (1U << 24)
#define RCC_CR_PLLRDY (1U << 25)
#define RCC_CR_PLLI2SON (1U << 26)
#define RCC_CR_PLLI2SRDY (1U << 27)

/* RCC_PLLCFGR */
#define RCC_PLLCFGR_PLLM_Pos 0U
/* Valid divisors are 2 to 63. M must bring the PLL input to between 1 and 2 MHz; 16 turns the 16
   MHz HSI into 1 MHz. */
#define RCC_PLLCFGR_PLLM (0x3FU << 0)
#define RCC_PLLCFGR_PLLN_Pos 6U
#define RCC_PLLCFGR_PLLN (0x1FFU << 6)
#define RCC_PLLCFGR_PLLP_Pos 16U
#define RCC_PLLCFGR_PLLP (0x3U << 16)
#define RCC_PLLCFGR_PLLSRC (1U << 22)
#define RCC_PLLCFGR_PLLSRC_HSE (1U << 22)
#define RCC_PLLCFGR_PLLSRC_HSI (0U)
#define RCC_PLLCFGR_PLLQ_Pos 24U
#define RCC_PLLCFGR_PLLQ (0xFU << 24)
#define RCC_PLLCFGR_PLLR_Pos 28U
#define RCC_PLLCFGR_PLLR (0x7U << 28)
/* By the fields above this is M = 16, N = 192, P code 0 (divide by 2), Q = 4 and R = 2 from HSI:
   16 / 16 * 192 / 2 = 96 MHz. */
#define RCC_PLLCFGR_RESET (0x24003010U)

/* RCC_CFGR */
#define RCC_CFGR_SW (0x3U << 0)
#define RCC_CFGR_SW_HSI (0x0U)
#define RCC_CFGR_SW_HSE (0x1U)
#define RCC_CFGR_SW_PLL (0x2U)
#define RCC_CFGR_SW_PLLR (0x3U)
/* Read-only copy of the source in use, in the same coding as SW but two bits higher. Wait for it
   after writing SW. */
#define RCC_CFGR_SWS (0x3U << 2)
#define RCC_CFGR_SWS_HSI (0x0U << 2)
#define RCC_CFGR_SWS_HSE (0x1U << 2)
#define RCC_CFGR_SWS_PLL (0x2U << 2)
#define RCC_CFGR_SWS_PLLR (0x3U << 2)
#define RCC_CFGR_HPRE_Pos 4U
/* Values below 8 do not divide; 8 is /2, 9 is /4, and so on. There is no /32: 11 is /16 and 12 is
   /64. */
#define RCC_CFGR_HPRE (0xFU << 4)
#define RCC_CFGR_PPRE1_Pos 10U
#define RCC_CFGR_PPRE1 (0x7U << 10)
#define RCC_CFGR_PPRE2_Pos 13U
#define RCC_CFGR_PPRE2 (0x7U << 13)
#define RCC_CFGR_RTCPRE (0x1FU << 16)
#define RCC_CFGR_MCO1 (0x3U << 21)
#define RCC_CFGR_MCO1PRE (0x7U << 24)
#define RCC_CFGR_MCO2PRE (0x7U << 27)
#define RCC_CFGR_MCO2 (0x3U << 30)

/* RCC_CSR */
#define RCC_CSR_LSION (1U << 0)
#define RCC_CSR_LSIRDY (1U << 1)
#define RCC_CSR_RMVF (1U << 24)
#define RCC_CSR_BORRSTF (1U << 25)
/* An internal reset also pulls the reset pin low and sets this flag, so test the more specific
   flags first. */
#define RCC_CSR_PINRSTF (1U << 26)
#define RCC_CSR_PORRSTF (1U << 27)
#define RCC_CSR_SFTRSTF (1U << 28)
#define RCC_CSR_IWDGRSTF (1U << 29)
#define RCC_CSR_WWDGRSTF (1U << 30)
#define RCC_CSR_LPWRRSTF (1U << 31)

/* RCC_AHB1ENR */
#define RCC_AHB1ENR_GPIOAEN (1U << 0)
/* A port's registers do not respond until its clock is on, so set this bit before configuring
   pins. */
#define RCC_AHB1ENR_GPIOBEN (1U << 1)
#define RCC_AHB1ENR_GPIOCEN (1U << 2)
#define RCC_AHB1ENR_GPIODEN (1U << 3)
#define RCC_AHB1ENR_GPIOEEN (1U << 4)
#define RCC_AHB1ENR_GPIOHEN (1U << 7)
#define RCC_AHB1ENR_CRCEN (1U << 12)
#define RCC_AHB1ENR_DMA1EN (1U << 21)
#define RCC_AHB1ENR_DMA2EN (1U << 22)

/* RCC_APB1ENR */
#define RCC_APB1ENR_TIM2EN (1U << 0)
#define RCC_APB1ENR_TIM3EN (1U << 1)
#define RCC_APB1ENR_TIM4EN (1U << 2)
#define RCC_APB1ENR_TIM5EN (1U << 3)
#define RCC_APB1ENR_TIM6EN (1U << 4)
#define RCC_APB1ENR_TIM7EN (1U << 5)
#define RCC_APB1ENR_WWDGEN (1U << 11)
#define RCC_APB1ENR_SPI2EN (1U << 14)
#define RCC_APB1ENR_SPI3EN (1U << 15)
#define RCC_APB1ENR_USART2EN (1U << 17)
#define RCC_APB1ENR_USART3EN (1U << 18)
#define RCC_APB1ENR_I2C1EN (1U << 21)
#define RCC_APB1ENR_I2C2EN (1U << 22)
#define RCC_APB1ENR_I2C3EN (1U << 23)
/* PWR registers need this clock, which is why SetSysClock sets it before it touches the regulator
   scale. */
#define RCC_APB1ENR_PWREN (1U << 28)

/* RCC_APB2ENR */
#define RCC_APB2ENR_TIM1EN (1U << 0)
#define RCC_APB2ENR_TIM8EN (1U << 1)
#define RCC_APB2ENR_USART1EN (1U << 4)
#define RCC_APB2ENR_USART6EN (1U << 5)
#define RCC_APB2ENR_ADC1EN (1U << 8)
#define RCC_APB2ENR_SDIOEN (1U << 11)
#define RCC_APB2ENR_SPI1EN (1U << 12)
#define RCC_APB2ENR_SPI4EN (1U << 13)
#define RCC_APB2ENR_SYSCFGEN (1U << 14)
#define RCC_APB2ENR_TIM9EN (1U << 16)
#define RCC_APB2ENR_TIM10EN (1U << 17)
#define RCC_APB2ENR_TIM11EN (1U << 18)
#define RCC_APB2ENR_SPI5EN (1U << 20)

/* FLASH */
#define FLASH_ACR_LATENCY (0xFU << 0)
/* Raise the wait states before raising the clock and lower them after lowering it; the other order
   lets the core outrun the flash. */
#define FLASH_ACR_LATENCY_0WS (0x0U)
#define FLASH_ACR_LATENCY_1WS (0x1U)
#define FLASH_ACR_LATENCY_2WS (0x2U)
#define FLASH_ACR_LATENCY_3WS (0x3U)
#define FLASH_ACR_LATENCY_4WS (0x4U)
#define FLASH_ACR_LATENCY_5WS (0x5U)
#define FLASH_ACR_LATENCY_6WS (0x6U)
#define FLASH_ACR_LATENCY_7WS (0x7U)
#define FLASH_ACR_PRFTEN (1U << 8)
#define FLASH_ACR_ICEN (1U << 9)
#define FLASH_ACR_DCEN (1U << 10)
/* The cache resets, this one and DCRST, work only while the cache concerned is disabled. */
#define FLASH_ACR_ICRST (1U << 11)
#define FLASH_ACR_DCRST (1U << 12)
/* Write KEY1 and then KEY2 to KEYR to clear LOCK in CR. The option-byte keys work the same way
   through OPTKEYR and OPTLOCK. */
#define FLASH_KEY1 (0x45670123U)
#define FLASH_KEY2 (0xCDEF89ABU)
#define FLASH_OPT_KEY1 (0x08192A3BU)
#define FLASH_OPT_KEY2 (0x4C5D6E7FU)
#define FLASH_SR_EOP (1U << 0)
#define FLASH_SR_SOP (1U << 1)
#define FLASH_SR_WRPERR (1U << 4)
#define FLASH_SR_PGAERR (1U << 5)
#define FLASH_SR_PGPERR (1U << 6)
#define FLASH_SR_PGSERR (1U << 7)
#define FLASH_SR_RDERR (1U << 8)
/* Wait for this to clear before starting another erase or program operation or changing CR. */
#define FLASH_SR_BSY (1U << 16)
#define FLASH_CR_PG (1U << 0)
#define FLASH_CR_SER (1U << 1)
#define FLASH_CR_MER (1U << 2)
#define FLASH_CR_SNB_Pos 3U
#define FLASH_CR_SNB (0xFU << 3)
#define FLASH_CR_PSIZE_Pos 8U
/* Width of one programming step: 0 for a byte, 1 a half-word, 2 a word, 3 a double word. The
   widths allowed depend on the supply voltage. */
#define FLASH_CR_PSIZE (0x3U << 8)
#define FLASH_CR_STRT (1U << 16)
#define FLASH_CR_EOPIE (1U << 24)
#define FLASH_CR_ERRIE (1U << 25)
/* Software can set this but not clear it; that takes the key sequence. */
#define FLASH_CR_LOCK (1U << 31)
#define FLASH_OPTCR_OPTLOCK (1U << 0)
#define FLASH_OPTCR_OPTSTRT (1U << 1)

/* PWR */
#define PWR_CR_LPDS (1U << 0)
#define PWR_CR_PDDS (1U << 1)
/* CWUF and CSBF sit two bits above WUF and SBF in CSR, hence the shift by two in PWR_ClearFlag. */
#define PWR_CR_CWUF (1U << 2)
#define PWR_CR_CSBF (1U << 3)
#define PWR_CR_PVDE (1U << 4)
#define PWR_CR_PLS (0x7U << 5)
#define PWR_CR_DBP (1U << 8)
#define PWR_CR_FPDS (1U << 9)
#define PWR_CR_VOS_Pos 14U
/* Regulator output scale. Higher core clocks need a higher scale; both bits set is scale 1, used
   for 100 MHz. */
#define PWR_CR_VOS (0x3U << 14)
#define PWR_CR_VOS_0 (0x1U << 14)
#define PWR_CR_VOS_1 (0x2U << 14)
#define PWR_CSR_WUF (1U << 0)
#define PWR_CSR_SBF (1U << 1)
#define PWR_CSR_PVDO (1U << 2)
#define PWR_CSR_BRR (1U << 3)
#define PWR_CSR_EWUP1 (1U << 8)
#define PWR_CSR_BRE (1U << 9)
#define PWR_CSR_VOSRDY (1U << 14)

/* GPIO */
#define GPIO_MODER_MODER0 (0x3U)
#define GPIO_OTYPER_OT0 (0x1U)
#define GPIO_OSPEEDR_OSPEED0 (0x3U)
#define GPIO_PUPDR_PUPD0 (0x3U)
/* These masks are for pin 0. Shift them by the pin number times the field width: four bits here,
   two for mode, speed and pull, one for output type. */
#define GPIO_AFR_AFSEL0 (0xFU)

/* TIM */
#define TIM_CR1_CEN (1U << 0)
#define TIM_CR1_UDIS (1U << 1)
#define TIM_CR1_URS (1U << 2)
#define TIM_CR1_OPM (1U << 3)
#define TIM_CR1_DIR (1U << 4)
#define TIM_CR1_CMS (0x3U << 5)
#define TIM_CR1_ARPE (1U << 7)
#define TIM_CR1_CKD (0x3U << 8)
#define TIM_CR2_OIS1 (1U << 8)
#define TIM_DIER_UIE (1U << 0)
/* The enable bits of DIER and the flags of SR line up bit for bit, and TIM_GetITStatus relies on
   it. */
#define TIM_DIER_CC1IE (1U << 1)
#define TIM_DIER_CC2IE (1U << 2)
#define TIM_DIER_CC3IE (1U << 3)
#define TIM_DIER_CC4IE (1U << 4)
#define TIM_DIER_TIE (1U << 6)
#define TIM_SR_UIF (1U << 0)
#define TIM_SR_CC1IF (1U << 1)
#define TIM_SR_CC2IF (1U << 2)
#define TIM_SR_CC3IF (1U << 3)
#define TIM_SR_CC4IF (1U << 4)
#define TIM_SR_TIF (1U << 6)
/* Set when a second capture arrives before the first was read, so one value was lost. */
#define TIM_SR_CC1OF (1U << 9)
#define TIM_EGR_UG (1U << 0)
#define TIM_CCMR1_CC1S (0x3U << 0)
#define TIM_CCMR1_OC1FE (1U << 2)
#define TIM_CCMR1_OC1PE (1U << 3)
/* The channel 1 masks serve the other channels by shifting: << 8 gives OC2M, and the same two
   values apply to channels 3 and 4 in CCMR2. */
#define TIM_CCMR1_OC1M (0x7U << 4)
#define TIM_CCMR1_OC1CE (1U << 7)
#define TIM_CCMR1_CC2S (0x3U << 8)
#define TIM_CCMR1_OC2FE (1U << 10)
#define TIM_CCMR1_OC2PE (1U << 11)
#define TIM_CCMR1_OC2M (0x7U << 12)
#define TIM_CCMR1_OC2CE (1U << 15)
#define TIM_CCMR2_CC3S (0x3U << 0)
#define TIM_CCMR2_OC3PE (1U << 3)
#define TIM_CCMR2_OC3M (0x7U << 4)
#define TIM_CCMR2_CC4S (0x3U << 8)
#define TIM_CCMR2_OC4PE (1U << 11)
#define TIM_CCMR2_OC4M (0x7U << 12)
#define TIM_CCER_CC1E (1U << 0)
#define TIM_CCER_CC1P (1U << 1)
#define TIM_CCER_CC1NE (1U << 2)
/* Bits 0 to 3 form channel 1's nibble, which ocInit shifts by four per channel. */
#define TIM_CCER_CC1NP (1U << 3)
#define TIM_CCER_CC2E (1U << 4)
#define TIM_CCER_CC2P (1U << 5)
#define TIM_CCER_CC3E (1U << 8)
#define TIM_CCER_CC3P (1U << 9)
#define TIM_CCER_CC4E (1U << 12)
#define TIM_CCER_CC4P (1U << 13)
#define TIM_BDTR_MOE (1U << 15)

/* USART */
#define USART_SR_PE (1U << 0)
#define USART_SR_FE (1U << 1)
#define USART_SR_NE (1U << 2)
#define USART_SR_ORE (1U << 3)
#define USART_SR_IDLE (1U << 4)
#define USART_SR_RXNE (1U << 5)
/* The last frame has left the shift register, whereas TXE says only that DR can take another. Wait
   for TC before switching off the transmitter or turning a half-duplex line round. */
#define USART_SR_TC (1U << 6)
#define USART_SR_TXE (1U << 7)
#define USART_SR_LBD (1U << 8)
#define USART_SR_CTS (1U << 9)
#define USART_BRR_DIV_FRACTION (0xFU << 0)
/* With 16-fold oversampling BRR is simply clock / baud: 50 MHz at 115200 gives 434 = 0x1B2,
   mantissa 27 and fraction 2. */
#define USART_BRR_DIV_MANTISSA (0xFFFU << 4)
#define USART_CR1_SBK (1U << 0)
#define USART_CR1_RWU (1U << 1)
#define USART_CR1_RE (1U << 2)
#define USART_CR1_TE (1U << 3)
#define USART_CR1_IDLEIE (1U << 4)
#define USART_CR1_RXNEIE (1U << 5)
#define USART_CR1_TCIE (1U << 6)
#define USART_CR1_TXEIE (1U << 7)
#define USART_CR1_PEIE (1U << 8)
#define USART_CR1_PS (1U << 9)
/* The parity bit takes the place of the top data bit, so eight data bits with parity need the
   nine-bit word (M set). */
#define USART_CR1_PCE (1U << 10)
#define USART_CR1_WAKE (1U << 11)
#define USART_CR1_M (1U << 12)
#define USART_CR1_UE (1U << 13)
#define USART_CR1_OVER8 (1U << 15)
#define USART_CR2_LBDIE (1U << 6)
#define USART_CR2_CLKEN (1U << 11)
#define USART_CR2_STOP (0x3U << 12)
#define USART_CR2_LINEN (1U << 14)
#define USART_CR3_EIE (1U << 0)
#define USART_CR3_HDSEL (1U << 3)
#define USART_CR3_DMAR (1U << 6)
#define USART_CR3_DMAT (1U << 7)
#define USART_CR3_RTSE (1U << 8)
#define USART_CR3_CTSE (1U << 9)
#define USART_CR3_CTSIE (1U << 10)

/* SPI */
#define SPI_CR1_CPHA (1U << 0)
#define SPI_CR1_CPOL (1U << 1)
#define SPI_CR1_MSTR (1U << 2)
#define SPI_CR1_BR_Pos 3U
/* The bus clock is divided by 2 to the power BR + 1: code 2 gives /8. */
#define SPI_CR1_BR (0x7U << 3)
#define SPI_CR1_SPE (1U << 6)
#define SPI_CR1_LSBFIRST (1U << 7)
#define SPI_CR1_SSI (1U << 8)
#define SPI_CR1_SSM (1U << 9)
#define SPI_CR1_RXONLY (1U << 10)
#define SPI_CR1_DFF (1U << 11)
#define SPI_CR1_CRCNEXT (1U << 12)
#define SPI_CR1_CRCEN (1U << 13)
#define SPI_CR1_BIDIOE (1U << 14)
#define SPI_CR1_BIDIMODE (1U << 15)
#define SPI_CR2_RXDMAEN (1U << 0)
#define SPI_CR2_TXDMAEN (1U << 1)
#define SPI_CR2_SSOE (1U << 2)
#define SPI_CR2_FRF (1U << 4)
#define SPI_CR2_ERRIE (1U << 5)
#define SPI_CR2_RXNEIE (1U << 6)
#define SPI_CR2_TXEIE (1U << 7)
#define SPI_SR_RXNE (1U << 0)
#define SPI_SR_TXE (1U << 1)
#define SPI_SR_CHSIDE (1U << 2)
#define SPI_SR_UDR (1U << 3)
#define SPI_SR_CRCERR (1U << 4)
#define SPI_SR_MODF (1U << 5)
/* Cleared by reading DR and then SR; the frame that overran is lost. */
#define SPI_SR_OVR (1U << 6)
/* Wait for this to clear before disabling the SPI or releasing chip select, since TXE comes while
   the last frame is still shifting. */
#define SPI_SR_BSY (1U << 7)
#define SPI_SR_FRE (1U << 8)
#define SPI_I2SCFGR_I2SMOD (1U << 11)

/* ADC */
#define ADC_SR_AWD (1U << 0)
#define ADC_SR_EOC (1U << 1)
#define ADC_SR_JEOC (1U << 2)
#define ADC_SR_JSTRT (1U << 3)
#define ADC_SR_STRT (1U << 4)
#define ADC_SR_OVR (1U << 5)
#define ADC_CR1_AWDCH (0x1FU << 0)
#define ADC_CR1_EOCIE (1U << 5)
#define ADC_CR1_AWDIE (1U << 6)
#define ADC_CR1_JEOCIE (1U << 7)
#define ADC_CR1_SCAN (1U << 8)
#define ADC_CR1_DISCEN (1U << 11)
#define ADC_CR1_RES_Pos 24U
/* 0 to 3 select 12, 10, 8 and 6 bits; fewer bits convert faster. */
#define ADC_CR1_RES (0x3U << 24)
#define ADC_CR1_OVRIE (1U << 26)
#define ADC_CR2_ADON (1U << 0)
#define ADC_CR2_CONT (1U << 1)
#define ADC_CR2_DMA (1U << 8)
#define ADC_CR2_DDS (1U << 9)
#define ADC_CR2_EOCS (1U << 10)
#define ADC_CR2_ALIGN (1U << 11)
#define ADC_CR2_JSWSTART (1U << 22)
#define ADC_CR2_EXTSEL (0xFU << 24)
#define ADC_CR2_EXTEN (0x3U << 28)
#define ADC_CR2_SWSTART (1U << 30)
#define ADC_SQR1_L_Pos 20U
/* Holds the sequence length minus one: 0 is one conversion, 15 the full sixteen. */
#define ADC_SQR1_L (0xFU << 20)
#define ADC_DR_DATA (0xFFFFU)
#define ADC_CCR_MULTI (0x1FU << 0)
#define ADC_CCR_DELAY (0xFU << 8)
#define ADC_CCR_DDS (1U << 13)
#define ADC_CCR_DMA (0x3U << 14)
#define ADC_CCR_ADCPRE_Pos 16U
/* Divides the APB2 clock by 2, 4, 6 or 8: code 1 turns 100 MHz into 25 MHz. */
#define ADC_CCR_ADCPRE (0x3U << 16)
#define ADC_CCR_VBATE (1U << 22)
#define ADC_CCR_TSVREFE (1U << 23)

/* IWDG */
#define IWDG_KR_KEY (0xFFFFU)
/* The divider is 4 << PR: code 3 gives 32, or about 1 ms per count from the nominal 32 kHz LSI. */
#define IWDG_PR_PR (0x7U)
/* Twelve bits, so at that rate the longest timeout is about 4.1 s. */
#define IWDG_RLR_RL (0xFFFU)
/* Set while a new prescaler passes into the watchdog's slower clock domain. Write PR again only
   when it is clear; RVU does the same for RLR. */
#define IWDG_SR_PVU (1U << 0)
#define IWDG_SR_RVU (1U << 1)

/* Core helpers (NVIC_SystemReset, NVIC_SetPriority, ...), written against the structures above. */
#ifdef __cplusplus
extern "C" {
#endif
void NVIC_SystemReset(void) __attribute__((noreturn));
void NVIC_EnableIRQ(IRQn_Type irq);
void NVIC_DisableIRQ(IRQn_Type irq);
void NVIC_SetPendingIRQ(IRQn_Type irq);
void NVIC_ClearPendingIRQ(IRQn_Type irq);
/* Lower numbers are more urgent. */
void NVIC_SetPriority(IRQn_Type irq, uint32_t priority);
uint32_t NVIC_GetPriority(IRQn_Type irq);
void NVIC_SetPriorityGrouping(uint32_t group);
uint32_t SysTick_Config(uint32_t ticks);
#ifdef __cplusplus
}
#endif
/* The chip keeps only the top four bits of each 8-bit priority field, which gives 16 levels: level
   5 is stored as 0x50. */
#define __NVIC_PRIO_BITS 4U

