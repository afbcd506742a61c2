// The kernel heap: exhaustion, coalescing of freed neighbours, and the heap figures of the firmware's task
// set with the chip's sizes (control block 72 bytes, stack depth in 32-bit words, 8-byte block headers,
// blocks rounded up to 8 bytes).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "FreeRTOS.h"
#include "kernel_boot.h"
#include "event_groups.h"
#include "task.h"

using rtos_test::bootKernel;
using vboard::note;
using vmcu::kTicksPerMs;

namespace {

enum Tag { kFree = 1, kNull, kOk, kAddressOffset, kCount };

std::int64_t freeHeap() {
    return static_cast<std::int64_t>(xPortGetFreeHeapSize());
}

TEST(Heap, ExhaustionReturnsNullAndLeavesTheRest) {
    auto r = bootKernel(
        [] {
            note(kFree, freeHeap());
            int count = 0;
            while (pvPortMalloc(1000) != nullptr) ++count;  // 1008-byte blocks
            note(kCount, count);
            note(kFree, freeHeap());
            note(kNull, pvPortMalloc(0) == nullptr);
            note(kNull, pvPortMalloc(configTOTAL_HEAP_SIZE) == nullptr);
            note(kOk, pvPortMalloc(300) != nullptr);  // what is left still serves a small block
            note(kFree, freeHeap());
        },
        kTicksPerMs);
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.values(kCount), std::vector<std::int64_t>{20});
    EXPECT_EQ(r.notes.values(kFree), (std::vector<std::int64_t>{20480, 20480 - 20 * 1008, 0}));
    EXPECT_EQ(r.notes.values(kNull), (std::vector<std::int64_t>{1, 1}));
    EXPECT_EQ(r.notes.values(kOk), std::vector<std::int64_t>{1});
}

TEST(Heap, FreedNeighboursCoalesce) {
    auto r = bootKernel(
        [] {
            auto* base = static_cast<char*>(pvPortMalloc(8));  // first block of the heap
            vPortFree(base);
            void* b[5];
            for (auto& p : b) p = pvPortMalloc(4088);  // five 4096-byte blocks fill the heap exactly
            note(kFree, freeHeap());
            vPortFree(b[1]);
            vPortFree(b[3]);
            note(kNull, pvPortMalloc(8000) == nullptr);  // 8192 bytes free, but in two pieces
            vPortFree(b[2]);                             // joins both neighbours
            void* big = pvPortMalloc(3 * 4096 - 8);
            note(kAddressOffset, static_cast<char*>(big) - base);
            note(kFree, freeHeap());
            vPortFree(big);
            vPortFree(b[0]);
            vPortFree(b[4]);
            note(kFree, freeHeap());
            note(kAddressOffset, static_cast<char*>(pvPortMalloc(20480 - 8)) - base);  // one block again
        },
        kTicksPerMs);
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.values(kFree), (std::vector<std::int64_t>{0, 0, 20480}));
    EXPECT_EQ(r.notes.values(kNull), std::vector<std::int64_t>{1});
    EXPECT_EQ(r.notes.values(kAddressOffset), (std::vector<std::int64_t>{4096, 0}));
}

TEST(Heap, BadFreesAreReportedAndDoNotCorruptTheHeap) {
    auto r = bootKernel(
        [] {
            void* a = pvPortMalloc(100);
            int local = 0;
            vPortFree(a);
            vPortFree(a);  // twice
            vPortFree(&local);
            vPortFree(static_cast<char*>(pvPortMalloc(64)) + 4);
            note(kFree, freeHeap());
        },
        kTicksPerMs);
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.notes.values(kFree), std::vector<std::int64_t>{20480 - 72});
    std::size_t reports = 0;
    for (std::size_t at = 0; (at = r.output.find("Error:", at)) != std::string::npos; ++at) ++reports;
    EXPECT_EQ(reports, 3u);
}

// The firmware's task set: start task, six working tasks, the event group, idle and timer service.
TaskHandle_t g_startTask;

void sleepForever(void*) {
    for (;;) vTaskDelay(100);
}

// Stands in for the RF task and looks at the heap once the start task is gone.
void observer(void*) {
    vTaskDelay(350);
    note(kFree, freeHeap());
    sleepForever(nullptr);
}

void startTask(void*) {
    taskENTER_CRITICAL();
    xEventGroupCreate();
    xTaskCreate(sleepForever, "little_vgl_task", 1024, nullptr, 4, nullptr);
    xTaskCreate(sleepForever, "display_task", 1024, nullptr, 5, nullptr);
    xTaskCreate(sleepForever, "Keyboard_task", 256, nullptr, 2, nullptr);
    xTaskCreate(sleepForever, "led0_task", 256, nullptr, 3, nullptr);
    xTaskCreate(sleepForever, "Uart_task", 384, nullptr, 6, nullptr);
    xTaskCreate(observer, "RF433_task", 256, nullptr, 7, nullptr);
    taskEXIT_CRITICAL();
    note(kFree, freeHeap());
    vTaskDelay(300);
    vTaskDelete(g_startTask);
}

TEST(Heap, FirmwareTaskSetUsesTheChipsFigures) {
    auto r = bootKernel(
        [] {
            xTaskCreate(startTask, "start_task", 256, nullptr, 1, &g_startTask);
            note(kFree, freeHeap());
            vTaskStartScheduler();
        },
        400 * kTicksPerMs);
    ASSERT_TRUE(r.completed);
    constexpr std::int64_t kTcb = 72 + 8;
    auto task = [](std::int64_t words) { return words * 4 + 8 + kTcb; };
    const std::int64_t start = task(256);
    const std::int64_t running = start + task(256) + task(260)  // idle, timer service
                                 + 2 * task(1024) + 3 * task(256) + task(384) + (24 + 8);
    EXPECT_EQ(running, 16712);
    EXPECT_EQ(r.notes.values(kFree),
              (std::vector<std::int64_t>{20480 - start, 20480 - running, 20480 - running + start}));
}

}  // namespace
