// Firmware side: serves the send queue the way the UART task does (a chunk whenever the transmitter is idle)
// until everything queued is on the line.
#pragma once
#include "UART.h"
#include "stm32f4xx.h"

namespace t60_test {

inline void drainSendQueue() {
    while (Uart.SendAlig.Length != 0 || Uart.Txd0.Sending != 0) {
        if (Uart.Txd0.Sending == 0) Uart.PopAlignmentSend();
        __WFI();
    }
}

}  // namespace t60_test
