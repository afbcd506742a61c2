/* Power controller: regulator voltage scaling, backup domain access, status flags. */
#pragma once
#include "stm32f4xx.h"

/* Selects the core regulator's voltage scale and reports power status; the PWR clock in RCC must
   be on before these registers are used. */
#define PWR_Regulator_Voltage_Scale1 ((uint32_t)0x0000C000)
#define PWR_Regulator_Voltage_Scale2 ((uint32_t)0x00008000)
#define PWR_Regulator_Voltage_Scale3 ((uint32_t)0x00004000)

#define PWR_FLAG_WU ((uint32_t)0x00000001)
#define PWR_FLAG_SB ((uint32_t)0x00000002)
#define PWR_FLAG_PVDO ((uint32_t)0x00000004)
#define PWR_FLAG_BRR ((uint32_t)0x00000008)
#define PWR_FLAG_VOSRDY ((uint32_t)0x00004000)

#ifdef __cplusplus
extern "C" {
#endif
void PWR_DeInit(void);
/* Backup domain registers, including the RTC clock selection, ignore writes until access is
   enabled. */
void PWR_BackupAccessCmd(FunctionalState NewState);
void PWR_MainRegulatorModeConfig(uint32_t PWR_Regulator_Voltage);
FlagStatus PWR_GetFlagStatus(uint32_t PWR_FLAG);
void PWR_ClearFlag(uint32_t PWR_FLAG);
#ifdef __cplusplus
}
#endif
