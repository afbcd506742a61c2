// Kernel port for the Cortex-M4F (ARMv7-M with the single-precision floating-point extension).
//
// Tasks run in thread mode on the process stack (PSP); the kernel's exceptions and every interrupt run on the
// main stack (MSP). A context switch happens only in PendSV, which runs at the lowest priority, so it never
// interrupts another handler. On exception entry the core has already stacked R0-R3, R12, LR, PC and xPSR of
// the interrupted task, plus S0-S15 and FPSCR if the task had used the floating-point unit (CONTROL.FPCA set,
// which EXC_RETURN bit 4 reports as 0). PendSV saves the rest on the task's stack:
//
//   higher addresses   hardware frame (8 words, or 26 words + alignment with the floating-point part)
//                      S16-S31            only when EXC_RETURN bit 4 is 0
//   saved SP  ->       R4-R11, EXC_RETURN
//
// Lazy stacking (FPCCR.LSPEN): the core only reserves room for S0-S15/FPSCR on entry and writes them when the
// handler first executes a floating-point instruction. PendSV's own VSTM of S16-S31 is such an instruction,
// so a task's whole floating-point state is in memory before another task's registers are loaded. A task
// that never touched the unit costs nothing: basic frame, no floating-point save.
#include <stdint.h>

#include "FreeRTOS.h"
#include "stm32f4xx.h"
#include "task.h"

namespace {

// Floating-point context control: automatic state preservation and lazy stacking (ARMv7-M B3.2.2).
volatile uint32_t& fpccr() {
    return *reinterpret_cast<volatile uint32_t*>(0xE000EF34u);
}
constexpr uint32_t kFpccrAspen = 1u << 31;
constexpr uint32_t kFpccrLspen = 1u << 30;

// Thread mode, process stack, basic frame: how every task is first entered.
constexpr uint32_t kExcReturnThreadPsp = 0xFFFFFFFDu;
// xPSR of a new task: only the Thumb bit.
constexpr uint32_t kInitialXpsr = 0x01000000u;

// Nesting of task critical sections. Until the first task runs it is non-zero, so a critical section used
// before the start leaves interrupts masked (the kernel masks them before starting anyway).
uint32_t criticalNesting = 0xAAAAAAAAu;

// The tick reaches the kernel only once the tick interrupt has the kernel's priority (masked until the first
// task starts); earlier SysTick interrupts, at whatever priority the firmware left, are ignored.
volatile bool tickEnabled = false;

// Writes BASEPRI to raise the mask. The Cortex-M4 r0p1 core of the STM32F4 may still take one interrupt of
// the newly masked priority right after such a write (ARM erratum 837070), so the write is fenced by PRIMASK,
// which is then put back as it was (a caller may have interrupts disabled on purpose).
inline void raiseBasepri(uint32_t value) {
    uint32_t primask;
    __asm volatile(
        "mrs %0, primask \n"
        "cpsid i         \n"
        "msr basepri, %1 \n"
        "dsb             \n"
        "isb             \n"
        "msr primask, %0 \n"
        : "=&r"(primask)
        : "r"(value)
        : "memory");
}

inline void setBasepri(uint32_t value) {
    __asm volatile("msr basepri, %0\n isb" ::"r"(value) : "memory");
}

// A task function returned: report it and remove the task, as the kernel expects of a finished task.
void taskExitError() {
    configASSERT(false);
    vTaskDelete(nullptr);
    for (;;) {
    }
}

// Resets the main stack to its initial value (main's frame is not needed again), makes sure the supervisor
// call stacks a basic frame (FPCA clear) and is not escalated (PRIMASK clear), and calls SVC 0, whose handler
// enters the first task. The kernel mask (BASEPRI) stays until then.
__attribute__((naked, noreturn)) void startFirstTask() {
    __asm volatile(
        "ldr r0, =0xE000ED08 \n" /* VTOR */
        "ldr r0, [r0]        \n"
        "ldr r0, [r0]        \n" /* word 0 of the vector table: initial main stack pointer */
        "msr msp, r0         \n"
        "mov r0, #0          \n"
        "msr control, r0     \n" /* privileged, MSP, no active floating-point context */
        "isb                 \n"
        "cpsie i             \n"
        "cpsie f             \n"
        "dsb                 \n"
        "isb                 \n"
        "svc 0               \n"
        "b .                 \n"
        ".ltorg              \n");
}

}  // namespace

extern "C" {

// Runs the scheduler's choice of the next task with the kernel's interrupts masked; called by PendSV between
// saving one task and restoring the other.
void vPortSwitchContextMasked(void) {
    raiseBasepri(configMAX_SYSCALL_INTERRUPT_PRIORITY);
    vTaskSwitchContext();
    setBasepri(0);
}

StackType_t* pxPortInitialiseStack(StackType_t* pxTopOfStack, TaskFunction_t pxCode, void* pvParameters,
                                   TaskHandle_t) {
    // The hardware frame sits just below the top word, so that it starts on an 8-byte boundary and the task
    // begins with an aligned stack.
    StackType_t* sp = pxTopOfStack;
    *--sp = kInitialXpsr;
    *--sp = reinterpret_cast<uint32_t>(pxCode) & ~1u;    // PC: an address, without the Thumb bit
    *--sp = reinterpret_cast<uint32_t>(&taskExitError);  // LR: where a returning task function ends up
    *--sp = 0;                                           // R12
    *--sp = 0;                                           // R3
    *--sp = 0;                                           // R2
    *--sp = 0;                                           // R1
    *--sp = reinterpret_cast<uint32_t>(pvParameters);    // R0
    *--sp = kExcReturnThreadPsp;                         // EXC_RETURN, restored into LR by the switch
    for (int r = 11; r >= 4; --r) {
        *--sp = 0;  // R11 ... R4
    }
    return sp;
}

void vPortReleaseTask(TaskHandle_t) {}

// The stack grows down: the words at its low end that still hold the fill pattern were never used. The scan
// ends inside the stack, as the task's first frame (built above) is never the pattern.
UBaseType_t uxPortGetStackHighWaterMark(TaskHandle_t, const StackType_t* pxStack) {
    constexpr StackType_t kFillWord = portSTACK_FILL_BYTE * 0x01010101u;
    UBaseType_t free = 0;
    while (pxStack[free] == kFillWord) ++free;
    return free;
}

BaseType_t xPortStartScheduler(void) {
    // PendSV and SysTick at the kernel's priority, the lowest: SHPR3 bytes 2 and 3.
    SCB->SHPR[2] = (SCB->SHPR[2] & 0x0000FFFFu) | (uint32_t{configKERNEL_INTERRUPT_PRIORITY} << 16) |
                   (uint32_t{configKERNEL_INTERRUPT_PRIORITY} << 24);

    // The 1 kHz tick from the core clock.
    SysTick->CTRL = 0;
    SysTick->VAL = 0;
    SysTick->LOAD = configCPU_CLOCK_HZ / configTICK_RATE_HZ - 1u;
    SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_TICKINT_Msk | SysTick_CTRL_ENABLE_Msk;

    // Floating-point state is preserved automatically on exception entry, lazily.
    fpccr() = fpccr() | kFpccrAspen | kFpccrLspen;

    criticalNesting = 0;
    tickEnabled = true;
    startFirstTask();
}

void vPortYield(void) {
    SCB->ICSR = SCB_ICSR_PENDSVSET_Msk;
    __DSB();
    __ISB();
}

void vPortEnterCritical(void) {
    raiseBasepri(configMAX_SYSCALL_INTERRUPT_PRIORITY);
    ++criticalNesting;
    // Interrupts use the mask-from-ISR pair, never the nesting critical section.
    if (criticalNesting == 1) configASSERT(__get_IPSR() == 0);
}

void vPortExitCritical(void) {
    configASSERT(criticalNesting != 0);
    if (criticalNesting == 0) return;
    if (--criticalNesting == 0) setBasepri(0);
}

uint32_t ulPortRaiseBASEPRI(void) {
    const uint32_t previous = __get_BASEPRI();
    raiseBasepri(configMAX_SYSCALL_INTERRUPT_PRIORITY);
    return previous;
}

void vPortSetBASEPRI(uint32_t ulNewMask) {
    setBasepri(ulNewMask);
}

void vPortDisableInterrupts(void) {
    raiseBasepri(configMAX_SYSCALL_INTERRUPT_PRIORITY);
}

void vPortEnableInterrupts(void) {
    setBasepri(0);
}

void xPortSysTickHandler(void) {
    if (!tickEnabled) return;
    const uint32_t previous = ulPortRaiseBASEPRI();
    if (xTaskIncrementTick() != pdFALSE) SCB->ICSR = SCB_ICSR_PENDSVSET_Msk;
    vPortSetBASEPRI(previous);
}

// Nothing to do until an interrupt makes a task ready: the core sleeps (WFI) instead of spinning, which saves
// the battery and lets the tick or any interrupt wake it, exactly as the idle loop would have seen them.
void vPortIdleWait(void) {
    __asm volatile("dsb\n wfi\n isb" ::: "memory");
}

// Enters the first task: its prepared stack holds R4-R11 and EXC_RETURN below a hardware frame, exactly what
// a task switched out by PendSV holds, so returning from this exception starts it. Interrupts are unmasked
// as the task starts.
__attribute__((naked)) void SVC_Handler(void) {
    __asm volatile(
        "movw r3, #:lower16:pxCurrentTCB \n"
        "movt r3, #:upper16:pxCurrentTCB \n"
        "ldr r1, [r3]                    \n" /* the first task's control block */
        "ldr r0, [r1]                    \n" /* its saved stack pointer (first word) */
        "ldmia r0!, {r4-r11, lr}         \n" /* callee-saved registers and EXC_RETURN */
        "msr psp, r0                     \n"
        "isb                             \n"
        "mov r0, #0                      \n"
        "msr basepri, r0                 \n"
        "bx lr                           \n");
}

// The context switch.
__attribute__((naked)) void PendSV_Handler(void) {
    __asm volatile(
        "mrs r0, psp                     \n"
        "isb                             \n"
        "movw r3, #:lower16:pxCurrentTCB \n"
        "movt r3, #:upper16:pxCurrentTCB \n"
        "ldr r2, [r3]                    \n" /* outgoing task's control block */
        "tst lr, #0x10                   \n" /* EXC_RETURN bit 4 clear: extended frame, task used the FPU */
        "it eq                           \n"
        "vstmdbeq r0!, {s16-s31}         \n" /* also triggers the lazy save of S0-S15 and FPSCR */
        "stmdb r0!, {r4-r11, lr}         \n"
        "str r0, [r2]                    \n" /* saved stack pointer into the first word */
        "bl vPortSwitchContextMasked     \n"
        "movw r3, #:lower16:pxCurrentTCB \n"
        "movt r3, #:upper16:pxCurrentTCB \n"
        "ldr r1, [r3]                    \n" /* incoming task's control block */
        "ldr r0, [r1]                    \n"
        "ldmia r0!, {r4-r11, lr}         \n"
        "tst lr, #0x10                   \n"
        "it eq                           \n"
        "vldmiaeq r0!, {s16-s31}         \n"
        "msr psp, r0                     \n"
        "isb                             \n"
        "bx lr                           \n");
}

}  // extern "C"
