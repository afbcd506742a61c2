/* Event groups: a word of 24 event bits that tasks set, clear and wait for. */
#pragma once
#include "FreeRTOS.h"

typedef TickType_t EventBits_t;
typedef struct EventGroup* EventGroupHandle_t;

#ifdef __cplusplus
extern "C" {
#endif

/* Returns NULL when the heap cannot hold the group. */
EventGroupHandle_t xEventGroupCreate(void);
/* Sets bits and wakes the tasks whose wait is now satisfied. Returns the bits after the woken tasks' clears.
 */
EventBits_t xEventGroupSetBits(EventGroupHandle_t xEventGroup, const EventBits_t uxBitsToSet);
/* Clears bits; returns the bits as they were before. */
EventBits_t xEventGroupClearBits(EventGroupHandle_t xEventGroup, const EventBits_t uxBitsToClear);
EventBits_t xEventGroupGetBits(EventGroupHandle_t xEventGroup);
/* Waits up to xTicksToWait for any (or, with xWaitForAllBits, all) of uxBitsToWaitFor. Returns the group's
 * bits when the wait ended, before the clear that xClearOnExit requests for a satisfied wait; on a time-out
 * the bits at that moment. */
EventBits_t xEventGroupWaitBits(EventGroupHandle_t xEventGroup, const EventBits_t uxBitsToWaitFor,
                                const BaseType_t xClearOnExit, const BaseType_t xWaitForAllBits,
                                TickType_t xTicksToWait);

#ifdef __cplusplus
}
#endif
