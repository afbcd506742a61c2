#include "ConstCode.h"

#include <stddef.h>

// The build system passes the build moment (UTC, or SOURCE_DATE_EPOCH for reproducible images) in the forms
// of the compiler's __DATE__ and __TIME__; a build without it takes the compiler's own.
#ifndef T60_BUILD_DATE
#define T60_BUILD_DATE __DATE__
#endif
#ifndef T60_BUILD_TIME
#define T60_BUILD_TIME __TIME__
#endif

// Tools find the fields at fixed offsets; the layout must not move with the compiler.
static_assert(offsetof(PRODUCT_INFO_STR, CodeSum) == 0x010, "layout");
static_assert(offsetof(PRODUCT_INFO_STR, CheckSum2) == 0x01C, "layout");
static_assert(offsetof(PRODUCT_INFO_STR, Model) == 0x020, "layout");
static_assert(offsetof(PRODUCT_INFO_STR, HardVersion) == 0x030, "layout");
static_assert(offsetof(PRODUCT_INFO_STR, CompileDT) == 0x038, "layout");
static_assert(offsetof(PRODUCT_INFO_STR, CompileDate) == 0x03C, "layout");
static_assert(offsetof(PRODUCT_INFO_STR, CompileTime) == 0x048, "layout");
static_assert(offsetof(PRODUCT_INFO_STR, McuModel) == 0x054, "layout");
static_assert(offsetof(PRODUCT_INFO_STR, DefaultIP) == 0x080, "layout");
static_assert(offsetof(PRODUCT_INFO_STR, StandardVersion) == 0x0E0, "layout");
static_assert(offsetof(PRODUCT_INFO_STR, Rsv16B_Addr_100) == 0x100, "layout");
static_assert(offsetof(PRODUCT_INFO_STR, constModelVersion) == 0x140, "layout");
static_assert(offsetof(PRODUCT_INFO_STR, constHSVersion) == 0x180, "layout");
static_assert(sizeof(PRODUCT_INFO_STR) == LEN_PRODUCT_INFO, "layout");

// The reports print these texts up to their NUL, so each must be shorter than its field.
static_assert(sizeof(T60_BUILD_DATE) <= sizeof(PRODUCT_INFO_STR::CompileDate), "build date too long");
static_assert(sizeof(T60_BUILD_TIME) <= sizeof(PRODUCT_INFO_STR::CompileTime), "build time too long");

// The chip's linker script puts .product_info at CONST_BASE_ADDR; the host's linker places the section among
// the other constants.
extern const PRODUCT_INFO_STR ProductInfo __attribute__((section(".product_info"), used)) = {
    /* CodeMD5 */ {0},
    /* CodeSum */ 0,
    /* CodeXorSum */ 0,
    /* AppCodeLength */ 0,
    /* CheckSum2 */ 0,
    /* Model */ "T60",
    /* HardVersion */ 0x00000100,
    /* SoftVersion */ 0x00000200,
    /* CompileDT */ 100,
    /* CompileDate */ T60_BUILD_DATE,
    /* CompileTime */ T60_BUILD_TIME,
    /* McuModel */ "STM32F412RE",
    /* GpsModel */ "NONE",
    /* GsmModel */ "NONE",
    /* DefaultIP */ "192.168.1.100:9000",
    /* KV_DomainName */ "www.example.com",
    /* DefaultCenterNumber */ "10000000000",
    /* DefaultUserNumber */ "10000000000",
    /* StandardVersion */ "NONE",
    /* Rsv16B_Addr_f0 */ {0},
    /* Rsv16B_Addr_100 */ {0},
    /* constModelVersion */ "Model: T60  ,MCU: STM32F412RE,HardVer:1.0,SoftVer:1.0.0\r\n",
    /* NotInBlock_17B */ {0},
    /* constHSVersion */ "H_0.1.0 S_1.0.0",
};

const char* const pModel = ProductInfo.Model;
const uint32_t* const pHardVersion = &ProductInfo.HardVersion;
const uint32_t* const pSoftVersion = &ProductInfo.SoftVersion;
const uint32_t* const pCompileDT = &ProductInfo.CompileDT;
const char* const pCompileDate = ProductInfo.CompileDate;
const char* const pCompileTime = ProductInfo.CompileTime;
const char* const pconstModelVersion = ProductInfo.constModelVersion;
