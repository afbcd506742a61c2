// A test build of the radio demonstration that starts as if a transmission had just completed: its callback
// hears "transmitted" once, at the end of the radio's initialisation, which arms the periodic "hello".
#include "myRadio.h"

extern "C" void __real_myRadio_init(int agr0, rfRxCallBack agr1_ptr);

extern "C" void __wrap_myRadio_init(int agr0, rfRxCallBack agr1_ptr) {
    __real_myRadio_init(agr0, agr1_ptr);
    rfRxPacket_ts none = {};
    if (agr1_ptr != nullptr) agr1_ptr(TX_STA_SECCESS, none);
}
