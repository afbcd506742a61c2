// Event groups: 24 event bits per group and the tasks waiting for a combination of them.
#include <new>

#include "event_groups.h"
#include "kernel.h"

// The top byte of a wait request (kept in the waiting task's event item) holds its options and, once the
// wait ends, whether bits ended it; the lower 24 bits are the bits.
namespace {
constexpr EventBits_t kClearOnExit = 0x01000000u;
constexpr EventBits_t kUnblockedByBits = 0x02000000u;
constexpr EventBits_t kWaitForAll = 0x04000000u;
constexpr EventBits_t kControlBits = 0xFF000000u;

bool satisfied(EventBits_t current, EventBits_t wanted, bool all) {
    return all ? (current & wanted) == wanted : (current & wanted) != 0;
}
}  // namespace

struct EventGroup {
    EventBits_t bits;
    rtos::List waiting;
};
static_assert(sizeof(EventGroup) == 24, "an event group has the chip's size on every build");

extern "C" {

EventGroupHandle_t xEventGroupCreate(void) {
    void* block = pvPortMalloc(sizeof(EventGroup));
    if (block == nullptr) return nullptr;
    auto* g = new (block) EventGroup{};
    g->bits = 0;
    g->waiting.init();
    return g;
}

EventBits_t xEventGroupSetBits(EventGroupHandle_t xEventGroup, const EventBits_t uxBitsToSet) {
    configASSERT(xEventGroup != nullptr);
    configASSERT((uxBitsToSet & kControlBits) == 0);
    if (xEventGroup == nullptr) return 0;
    taskENTER_CRITICAL();
    xEventGroup->bits |= uxBitsToSet & ~kControlBits;
    EventBits_t toClear = 0;
    const rtos::ListLink* end = xEventGroup->waiting.endMarker();
    rtos::ListLink* link = xEventGroup->waiting.end.next;
    while (link != end) {
        auto* item = static_cast<rtos::ListItem*>(link);
        link = link->next;  // the item may leave the list below
        const EventBits_t request = item->value;
        const EventBits_t wanted = request & ~kControlBits;
        if (satisfied(xEventGroup->bits, wanted, (request & kWaitForAll) != 0)) {
            if (request & kClearOnExit) toClear |= wanted;
            rtos::wakeFromUnorderedEventList(*item, xEventGroup->bits | kUnblockedByBits);
        }
    }
    xEventGroup->bits &= ~toClear;
    const EventBits_t result = xEventGroup->bits;
    taskEXIT_CRITICAL();
    return result;
}

EventBits_t xEventGroupClearBits(EventGroupHandle_t xEventGroup, const EventBits_t uxBitsToClear) {
    configASSERT(xEventGroup != nullptr);
    configASSERT((uxBitsToClear & kControlBits) == 0);
    if (xEventGroup == nullptr) return 0;
    taskENTER_CRITICAL();
    const EventBits_t before = xEventGroup->bits;
    xEventGroup->bits = before & ~uxBitsToClear;
    taskEXIT_CRITICAL();
    return before;
}

EventBits_t xEventGroupGetBits(EventGroupHandle_t xEventGroup) {
    return xEventGroupClearBits(xEventGroup, 0);
}

EventBits_t xEventGroupWaitBits(EventGroupHandle_t xEventGroup, const EventBits_t uxBitsToWaitFor,
                                const BaseType_t xClearOnExit, const BaseType_t xWaitForAllBits,
                                TickType_t xTicksToWait) {
    configASSERT(xEventGroup != nullptr);
    configASSERT((uxBitsToWaitFor & kControlBits) == 0);
    configASSERT(uxBitsToWaitFor != 0);
    configASSERT(xTicksToWait == 0 || xTaskGetSchedulerState() == taskSCHEDULER_RUNNING);
    if (xEventGroup == nullptr || uxBitsToWaitFor == 0) return 0;
    const EventBits_t wanted = uxBitsToWaitFor & ~kControlBits;
    const bool all = xWaitForAllBits != pdFALSE;
    const bool clear = xClearOnExit != pdFALSE;
    if (xTaskGetSchedulerState() != taskSCHEDULER_RUNNING) xTicksToWait = 0;

    taskENTER_CRITICAL();
    const EventBits_t current = xEventGroup->bits;
    bool blocked = false;
    EventBits_t result = current;
    if (satisfied(current, wanted, all)) {
        if (clear) xEventGroup->bits = current & ~wanted;
    } else if (xTicksToWait != 0) {
        const EventBits_t request = wanted | (clear ? kClearOnExit : 0) | (all ? kWaitForAll : 0);
        rtos::blockOnUnorderedEventList(xEventGroup->waiting, request, xTicksToWait);
        blocked = true;
    }
    taskEXIT_CRITICAL();  // a blocked task leaves the processor here

    if (!blocked) return result;
    result = rtos::takeEventItemValue();
    if ((result & kUnblockedByBits) == 0) {
        // Timed out: report the bits as they are now; a wait that is satisfied just now still counts.
        taskENTER_CRITICAL();
        result = xEventGroup->bits;
        if (clear && satisfied(result, wanted, all)) xEventGroup->bits = result & ~wanted;
        taskEXIT_CRITICAL();
    }
    return result & ~kControlBits;
}

}  // extern "C"
