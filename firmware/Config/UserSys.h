/* Unit-level services of the remote: the power latch, the start-up reports (reset cause, clocks, identity and
 * version), the version text of the upload handshake, a calibrated busy-wait, the once-a-second task monitor
 * that resets a unit whose task hangs, and the parameter record in the NOR flash. */
#pragma once
#include <stdint.h>

#define LEN_OEM_ID 24

class SystemCls {
  public:
    void SystemPowerOn(void);
    void SystemPowerOff(void);

    void CheckResetSource(void);
    void PrintClockFreq(void);
    void ReadID_IP(void);
    /* "<Model>,<HardVersion>,<SoftVersion>,<build time in seconds since 2000>"; p must hold 49 bytes. */
    void GetVersion(char* p);

    /* Once a second from the 1 kHz timer interrupt. */
    void TaskMonitor(void);
    /* About c milliseconds of busy-wait; works with interrupts disabled and before the scheduler runs. */
    void Delay_mS(unsigned char c);

    /* The parameter record (UserSysParam.cpp). */
    void ReadParameterFromNorFlash(void);
    void WriteParameterToNorFlash(void);
};

extern SystemCls Sys;

#ifdef __cplusplus
extern "C" {
#endif
void TaskMonitorForC(void);
void DisableIRQ(void);
#ifdef __cplusplus
}
#endif
