// Demonstration firmware of the board: clock, serial console, a timer-driven pin pattern and a few kernel
// tasks whose console lines show the scheduler at work.
//
// Tasks (priority, what it shows):
//   waiter  5  waits for event bit 0 with a 100 ms time-out; the highest priority, so the time it measures is
//              the kernel's, not the wait for the processor behind a task that is printing
//   report  4  every 250 ms: the progress of the two busy tasks (both advance only if the tick switches
//              between them), their results, and its own floating-point register check
//   setter  2  sets event bit 0 every 350 ms
//   fpu     1  busy: floating-point sum and a check of all floating-point registers across preemptions
//   integer 1  busy: integer CRC, never touches the floating-point unit
#include <stdint.h>

#include "FreeRTOS.h"
#include "demo_checks.h"
#include "demo_clock.h"
#include "demo_serial.h"
#include "demo_timer.h"
#include "event_groups.h"
#include "stm32f4xx_conf.h"
#include "task.h"

namespace {

constexpr TickType_t kReportPeriod = 250;
constexpr TickType_t kWaitTimeout = 100;
constexpr TickType_t kSetPeriod = 350;
constexpr EventBits_t kDemoBit = 0x01;
constexpr uint16_t kStackWords = 256;

constexpr uint32_t kFloatSumTerms = 1000;
constexpr uint32_t kCrcBytes = 1024;
constexpr uint32_t kFpuTaskLoops = 100000;  // a few milliseconds on the chip: several ticks
constexpr uint32_t kReportTaskLoops = 2000;

EventGroupHandle_t DemoEvents = nullptr;

// Progress and results of the busy tasks; each variable has one writer.
volatile uint32_t FpuRounds = 0;
volatile uint32_t FpuErrors = 0;
volatile uint32_t FpuSumBits = 0;
volatile uint32_t IntRounds = 0;
volatile uint32_t IntErrors = 0;
volatile uint32_t IntCrc = 0;
volatile uint32_t IntFpca = 0;  // CONTROL.FPCA ever seen set in the integer task

uint32_t FloatBits(float value) {
    union {
        float f;
        uint32_t u;
    } pun;
    pun.f = value;
    return pun.u;
}

void report_task(void*) {
    // On the chip a task runs in thread mode on the process stack, where only the supervisor call's
    // exception return can have put it.
    const uint32_t control = DemoControlRegister();
    DemoSerial.Printf("task: report started at tick %lu%s", static_cast<unsigned long>(xTaskGetTickCount()),
                      (control & 0x2u) != 0 ? ", thread mode on the process stack" : "");

    uint32_t lastFpu = FpuRounds;
    uint32_t lastInt = IntRounds;
    uint32_t ownErrors = 0;
    uint32_t round = 0;
    TickType_t wake = xTaskGetTickCount();
    for (;;) {
        vTaskDelayUntil(&wake, kReportPeriod);
        ++round;
        // Overwrite every floating-point register while the fpu task is in the middle of its own check.
        ownErrors += DemoFpuRegisterCheck(0x7F000000u + (round << 4) + (round & 0xFu), kReportTaskLoops);

        const uint32_t fpu = FpuRounds;
        const uint32_t integer = IntRounds;
        DemoSerial.Printf("report: tick %lu timer %lu", static_cast<unsigned long>(xTaskGetTickCount()),
                          static_cast<unsigned long>(DemoTimerTicks));
        DemoSerial.Printf("preempt: fpu +%lu integer +%lu %s", static_cast<unsigned long>(fpu - lastFpu),
                          static_cast<unsigned long>(integer - lastInt),
                          (fpu != lastFpu && integer != lastInt) ? "both ran" : "STALLED");
        DemoSerial.Printf("fpu: rounds %lu errors %lu sum 0x%08lx report errors %lu",
                          static_cast<unsigned long>(fpu), static_cast<unsigned long>(FpuErrors),
                          static_cast<unsigned long>(FpuSumBits), static_cast<unsigned long>(ownErrors));
        DemoSerial.Printf("integer: rounds %lu errors %lu crc 0x%08lx fpca %lu",
                          static_cast<unsigned long>(integer), static_cast<unsigned long>(IntErrors),
                          static_cast<unsigned long>(IntCrc), static_cast<unsigned long>(IntFpca));
        lastFpu = fpu;
        lastInt = integer;
    }
}

void waiter_task(void*) {
    for (;;) {
        const TickType_t start = xTaskGetTickCount();
        const EventBits_t bits = xEventGroupWaitBits(DemoEvents, kDemoBit, pdTRUE, pdFALSE, kWaitTimeout);
        const TickType_t now = xTaskGetTickCount();
        if ((bits & kDemoBit) != 0) {
            DemoSerial.Printf("events: bit 0 after %lu ticks at tick %lu",
                              static_cast<unsigned long>(now - start), static_cast<unsigned long>(now));
        } else {
            DemoSerial.Printf("events: time-out after %lu ticks at tick %lu",
                              static_cast<unsigned long>(now - start), static_cast<unsigned long>(now));
        }
    }
}

void setter_task(void*) {
    TickType_t wake = xTaskGetTickCount();
    for (;;) {
        vTaskDelayUntil(&wake, kSetPeriod);
        xEventGroupSetBits(DemoEvents, kDemoBit);
    }
}

void fpu_task(void*) {
    uint32_t firstSum = 0;
    for (uint32_t round = 0;; ++round) {
        const uint32_t sum = FloatBits(DemoFloatSum(kFloatSumTerms));
        if (round == 0) firstSum = sum;
        uint32_t errors = sum != firstSum ? 1u : 0u;
        errors += DemoFpuRegisterCheck(0x40000000u + (round << 8) + (round & 0xFu), kFpuTaskLoops);
        FpuSumBits = sum;
        FpuErrors = FpuErrors + errors;
        FpuRounds = round + 1;
    }
}

void integer_task(void*) {
    uint32_t firstCrc = 0;
    for (uint32_t round = 0;; ++round) {
        const uint32_t crc = DemoIntegerCrc(kCrcBytes);
        if (round == 0) firstCrc = crc;
        // Bit 2 of CONTROL: this task has a floating-point context. It never executes a floating-point
        // instruction, so it must stay clear and its switches take the short frame.
        if ((DemoControlRegister() & 0x4u) != 0) IntFpca = 1;
        IntCrc = crc;
        if (crc != firstCrc) IntErrors = IntErrors + 1;
        IntRounds = round + 1;
    }
}

}  // namespace

extern "C" {

// The kernel tick, once the scheduler runs.
void SysTick_Handler(void) {
    if (xTaskGetSchedulerState() != taskSCHEDULER_NOT_STARTED) xPortSysTickHandler();
}

// Called by the scheduler start; the demonstration keeps no run-time statistics.
void ConfigureTimeForRunTimeStats(void) {}

}  // extern "C"

int main(void) {
    const uint8_t clock = DemoClockInit();
    NVIC_PriorityGroupConfig(NVIC_PriorityGroup_4);
    DemoSerial.Init();
    DemoSerial.Printf("demo: T60 board demonstration");
    if (clock == eDEMO_CLOCK_PLL) {
        DemoSerial.Printf("clock: PLL, core %lu Hz", static_cast<unsigned long>(SystemCoreClock));
    } else {
        DemoSerial.Printf("clock: no answer from the clock flags, staying on HSI, core %lu Hz",
                          static_cast<unsigned long>(SystemCoreClock));
    }

    DemoTimerInit();
    DemoSerial.Printf("timer: TIM3 every 100 ms, pattern on PB8");

    DemoEvents = xEventGroupCreate();
    uint8_t failed = DemoEvents == nullptr ? 1 : 0;
    failed |= xTaskCreate(report_task, "report", kStackWords, nullptr, 4, nullptr) != pdPASS;
    failed |= xTaskCreate(waiter_task, "waiter", kStackWords, nullptr, 5, nullptr) != pdPASS;
    failed |= xTaskCreate(setter_task, "setter", kStackWords, nullptr, 2, nullptr) != pdPASS;
    failed |= xTaskCreate(fpu_task, "fpu", kStackWords, nullptr, 1, nullptr) != pdPASS;
    failed |= xTaskCreate(integer_task, "integer", kStackWords, nullptr, 1, nullptr) != pdPASS;
    if (failed != 0) {
        DemoSerial.Printf("sched: not enough kernel heap");
        for (;;) __NOP();
    }
    DemoSerial.Printf("sched: starting");
    vTaskStartScheduler();
    DemoSerial.Printf("sched: start failed");
    for (;;) __NOP();
}
