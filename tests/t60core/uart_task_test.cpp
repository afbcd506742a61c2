// The send queue served by a task under the kernel, as the UART task serves it: a full queue leaves in two
// chunks of 1024 bytes, and the second starts only once the first has completely left the line.
#include <gtest/gtest.h>

#include <vector>

#include "FreeRTOS.h"
#include "UART.h"
#include "kernel_boot.h"
#include "task.h"
#include "vmcu/periph/usart.h"

namespace {

enum Tag { kLineByte, kQueued, kOneMore, kPopped };

std::uint8_t g_data[LEN_UART0_SEND_ALIG];

void senderTask(void*) {
    vboard::note(kQueued, Uart.putb(0, sizeof g_data, g_data));
    vboard::note(kOneMore, Uart.putb(0, 1, g_data));
    Uart.PopAlignmentSend();
    vboard::note(kPopped, Uart.SendAlig.Length);
    Uart.PopAlignmentSend();  // waits for the first chunk
    vboard::note(kPopped, Uart.SendAlig.Length);
    for (;;) vTaskDelay(1000);
}

TEST(SendQueueUnderTheKernel, FullQueueLeavesInTwoChunksInOrder) {
    for (std::size_t i = 0; i < sizeof g_data; i++) g_data[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
    const auto run = rtos_test::bootKernel(
        [] {
            vmcu::usart(1).onTransmit([](std::uint8_t byte, vmcu::Ticks) { vboard::note(kLineByte, byte); });
            Uart.Init(UART0_BPS);
            xTaskCreate(senderTask, "sender", 256, nullptr, 2, nullptr);
            vTaskStartScheduler();
        },
        vmcu::seconds(0.5));
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.notes.values(kQueued), std::vector<std::int64_t>{0});
    EXPECT_EQ(run.notes.values(kOneMore), std::vector<std::int64_t>{1});
    EXPECT_EQ(run.notes.values(kPopped), (std::vector<std::int64_t>{1024, 0}));

    const auto line = run.notes.with(kLineByte);
    ASSERT_EQ(line.size(), sizeof g_data);
    for (std::size_t i = 0; i < line.size(); i++) ASSERT_EQ(line[i].value, g_data[i]) << "byte " << i;
    // The second chunk was started after the first chunk's last byte had ended.
    EXPECT_GE(run.notes.with(kPopped)[1].time, line[1023].time);
    EXPECT_LT(run.notes.with(kPopped)[1].time, line[1024].time);
}

}  // namespace
