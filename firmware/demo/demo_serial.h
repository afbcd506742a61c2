// Console of the demonstration firmware: USART1 at 115200 baud, 8N1, on PA9 (TX) and PA10 (RX), polled.
#pragma once
#include <stdint.h>

class DemoSerialCls {
  public:
    // Port pins, USART1 at 115200 baud from the current bus clock.
    void Init(void);
    // One formatted line (printf format; "\r\n" is appended). Lines from different tasks never mix: once the
    // scheduler runs, a task waits for the line lock by sleeping one tick per look. Long lines are cut.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  private:
    void PutChar(char ch);
    void Lock(void);
    void Unlock(void);

    volatile uint8_t BusyFlag = 0;
};

extern DemoSerialCls DemoSerial;
