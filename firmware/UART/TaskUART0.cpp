// The UART task's receive side: a frame ends after 20 to 30 ms without a byte and goes to the dialect its
// first bytes name.
#include "UART.h"

void UartCls::eTaskReceiveOK(void) {
    Rec0.OverTimeCnt = Rec0.OverTimeCnt + 1;
    if (Rec0.OverTimeCnt != UART0_FRAME_QUIET_CYCLES) return;
    if (Rec0.Counter == 0) return;

    if (Rec0.Buffer[0] == 0xAA && Rec0.Buffer[1] == 0x75) {
        GB19056_Protocol();
    } else if (Rec0.Buffer[0] == 'G' && Rec0.Buffer[1] == 'I' && Rec0.Buffer[2] == 'A' &&
               Rec0.Buffer[3] == 'P') {
        IAPprocess();
    }
    // Anything else is dropped without an answer.
    ClearReceiveFlag(0);
}

// Dispatch targets until the maintenance protocol and the firmware upload are built into the image: their own
// (strong) definitions replace these, and a frame of either dialect is dropped like any other meanwhile.
__attribute__((weak)) void UartCls::GB19056_Protocol(void) {}
__attribute__((weak)) void UartCls::ReturnErrorFlag(uint8_t s) {
    (void)s;
}
__attribute__((weak)) void UartCls::IAPprocess(void) {}
