/* Product information block: a fixed-layout record of constants at CONST_BASE_ADDR in program flash, where
 * service tools read each field at its offset (Model at +0x020, ...). Texts are zero-terminated and
 * zero-padded to their field; numbers are little-endian uint32. The firmware reads the fields through the
 * pointers below. */
#pragma once
#include <stdint.h>

#define CONST_BASE_ADDR 0x08006000UL
#define LEN_PRODUCT_INFO 0x190

typedef struct {
    uint8_t CodeMD5[16];          /* 0x000 */
    uint32_t CodeSum;             /* 0x010 */
    uint32_t CodeXorSum;          /* 0x014 */
    uint32_t AppCodeLength;       /* 0x018 */
    uint32_t CheckSum2;           /* 0x01C */
    char Model[16];               /* 0x020 */
    uint32_t HardVersion;         /* 0x030 */
    uint32_t SoftVersion;         /* 0x034 */
    uint32_t CompileDT;           /* 0x038 */
    char CompileDate[12];         /* 0x03C "Jun  3 2025" */
    char CompileTime[12];         /* 0x048 "20:52:27" */
    char McuModel[12];            /* 0x054 */
    char GpsModel[16];            /* 0x060 */
    char GsmModel[16];            /* 0x070 */
    char DefaultIP[32];           /* 0x080 "a.b.c.d:port" */
    char KV_DomainName[32];       /* 0x0A0 */
    char DefaultCenterNumber[16]; /* 0x0C0 */
    char DefaultUserNumber[16];   /* 0x0D0 */
    char StandardVersion[16];     /* 0x0E0 */
    uint8_t Rsv16B_Addr_f0[16];   /* 0x0F0 */
    uint8_t Rsv16B_Addr_100[64];  /* 0x100 */
    char constModelVersion[59];   /* 0x140 */
    uint8_t NotInBlock_17B[5];    /* 0x17B: not part of the block, kept zero */
    char constHSVersion[16];      /* 0x180 */
} PRODUCT_INFO_STR;

// In its own section, which the chip's linker script places at CONST_BASE_ADDR.
extern const PRODUCT_INFO_STR ProductInfo __attribute__((section(".product_info")));

extern const char* const pModel;
extern const uint32_t* const pHardVersion;
extern const uint32_t* const pSoftVersion;
extern const uint32_t* const pCompileDT;
extern const char* const pCompileDate;
extern const char* const pCompileTime;
extern const char* const pconstModelVersion;
