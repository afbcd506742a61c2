// Priority byte access shared by the NVIC helpers (not part of the public interface).
#pragma once
#include "stm32f4xx.h"

namespace spl {

constexpr unsigned kPriorityShift = 8 - __NVIC_PRIO_BITS;  // implemented bits are the upper ones
constexpr int kIrqLimit = 240;                             // priority fields in NVIC IPR

// Writes the 8-bit priority field of interrupt `irq` (0..239) in its IPR word.
void setIrqPriorityByte(unsigned irq, uint8_t value);

// Pre-emption priority bits out of the implemented ones for the grouping in AIRCR.PRIGROUP.
unsigned preemptionBits();

}  // namespace spl
