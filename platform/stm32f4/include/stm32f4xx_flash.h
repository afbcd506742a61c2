/* Embedded flash interface: access control (wait states, prefetch, caches), lock and status. */
#pragma once
#include "stm32f4xx.h"

/* Names the flash wait states, status bits and access controls that go with a change of core
   clock. The latency values are the wait-state counts themselves. Raise the latency before
   speeding up the clock and lower it only after slowing down, or the core may fetch wrong data
   from flash. */
#define FLASH_Latency_0 ((uint8_t)0x00)
#define FLASH_Latency_1 ((uint8_t)0x01)
#define FLASH_Latency_2 ((uint8_t)0x02)
#define FLASH_Latency_3 ((uint8_t)0x03)
#define FLASH_Latency_4 ((uint8_t)0x04)
#define FLASH_Latency_5 ((uint8_t)0x05)
#define FLASH_Latency_6 ((uint8_t)0x06)
#define FLASH_Latency_7 ((uint8_t)0x07)
#define FLASH_Latency_8 ((uint8_t)0x08)
#define FLASH_Latency_9 ((uint8_t)0x09)
#define FLASH_Latency_10 ((uint8_t)0x0A)
#define FLASH_Latency_11 ((uint8_t)0x0B)
#define FLASH_Latency_12 ((uint8_t)0x0C)
#define FLASH_Latency_13 ((uint8_t)0x0D)
#define FLASH_Latency_14 ((uint8_t)0x0E)
#define FLASH_Latency_15 ((uint8_t)0x0F)

#define FLASH_FLAG_EOP ((uint32_t)0x00000001)
#define FLASH_FLAG_OPERR ((uint32_t)0x00000002)
#define FLASH_FLAG_WRPERR ((uint32_t)0x00000010)
#define FLASH_FLAG_PGAERR ((uint32_t)0x00000020)
#define FLASH_FLAG_PGPERR ((uint32_t)0x00000040)
#define FLASH_FLAG_PGSERR ((uint32_t)0x00000080)
#define FLASH_FLAG_RDERR ((uint32_t)0x00000100)
/* Set while an erase or program operation runs; the flash control register must not be changed
   until it clears. */
#define FLASH_FLAG_BSY ((uint32_t)0x00010000)

#ifdef __cplusplus
extern "C" {
#endif
void FLASH_SetLatency(uint32_t FLASH_Latency);
void FLASH_PrefetchBufferCmd(FunctionalState NewState);
void FLASH_InstructionCacheCmd(FunctionalState NewState);
void FLASH_DataCacheCmd(FunctionalState NewState);
/* The hardware accepts a cache reset only while that cache is disabled. */
void FLASH_InstructionCacheReset(void);
void FLASH_DataCacheReset(void);
void FLASH_Unlock(void);
void FLASH_Lock(void);
FlagStatus FLASH_GetFlagStatus(uint32_t FLASH_FLAG);
void FLASH_ClearFlag(uint32_t FLASH_FLAG);
#ifdef __cplusplus
}
#endif
