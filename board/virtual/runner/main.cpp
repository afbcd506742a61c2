// main() of a firmware's host build: the firmware runs on the virtual board as the options say.
#include "session.h"

int firmware_main();
extern "C" void SystemInit() __attribute__((weak));

int main(int argc, char** argv) {
    return vboard::runnerMain(argc, argv, vboard::Firmware{VBOARD_PRODUCT, &SystemInit, &firmware_main});
}
