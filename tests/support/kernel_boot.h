// A small firmware built on the kernel, booted on the demonstration board in a forked child (the kernel's
// state cannot be reset in a process), with the core clock at 100 MHz as after the firmware's clock set-up.
// The firmware notes what it sees with vboard::note(); kernel_hooks.cpp provides what the firmware gives the
// kernel.
#pragma once
#include <functional>

#include "vboard/bench.h"
#include "vboard/demo.h"
#include "vmcu/cpu.h"
#include "vmcu/time.h"

namespace rtos_test {

// Notes the hooks make.
inline constexpr int kSchedulerStarted = -1;  // the run-time statistics hook ran (value: tick count)

inline vboard::ForkedBoot bootKernel(const std::function<void()>& firmware, vmcu::Ticks until) {
    vboard::demo::Board board;
    vboard::Bench bench(board);
    vboard::ChildBoot boot;
    boot.config.until = until;
    boot.beforeRun = [] { vmcu::setCoreClockHz(100'000'000); };
    return bench.bootForked(firmware, boot);
}

// Firmware side: busy work of the running code for `duration` of virtual time.
inline void work(vmcu::Ticks duration) {
    vboard::spinUntil(vmcu::now() + duration);
}

}  // namespace rtos_test
