/* Processor fault and system exception entries of the firmware (the kernel's port owns SVC and PendSV). */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif
void NMI_Handler(void);
void HardFault_Handler(void);
void MemManage_Handler(void);
void BusFault_Handler(void);
void UsageFault_Handler(void);
void DebugMon_Handler(void);
#ifdef __cplusplus
}
#endif
