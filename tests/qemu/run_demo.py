#!/usr/bin/env python3
"""Boots the demonstration firmware (arm-none-eabi image for QEMU's netduinoplus2) and checks its console.

QEMU emulates the Cortex-M4F core with its exception model and floating-point unit, SysTick and USART1; its
clock controller does not answer, so the firmware runs on its HSI fallback. With -icount the emulated time is
counted in instructions: the run is deterministic and needs no wall-clock pacing.

Evidence checked, all from the serial output:
  - the first task runs in thread mode on the process stack: entered by the supervisor call's exception return
  - the tick preempts: two busy tasks of equal priority both progress between reports, and the report task
    wakes every 250 ticks exactly
  - an event-group wait times out after exactly 100 ticks, and ends early when the bit is set
  - the floating-point task's sum and the integer task's CRC are right, no register was lost across switches,
    and the integer task never had a floating-point context (lazy stacking left it alone)
"""
import argparse
import os
import re
import struct
import subprocess
import sys
import time
import zlib

REPORTS_NEEDED = 6
WALL_LIMIT_S = 120  # a safety bound for a loaded machine; a normal run takes a few seconds


def expected_float_sum(terms=1000):
    """Sum of 1/k^2 in IEEE single precision, in the firmware's order; bit pattern as an integer."""
    def f32(x):
        return struct.unpack("<f", struct.pack("<f", x))[0]

    total = 0.0
    for k in range(1, terms + 1):
        kf = f32(float(k))
        total = f32(total + f32(1.0 / f32(kf * kf)))
    return struct.unpack("<I", struct.pack("<f", total))[0]


def expected_crc(length=1024):
    x = 1
    data = bytearray()
    for _ in range(length):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        data.append((x >> 16) & 0xFF)
    return zlib.crc32(bytes(data))


def run_qemu(qemu, image):
    cmd = ["timeout", "--kill-after=5", str(WALL_LIMIT_S + 10), qemu, "-M", "netduinoplus2", "-nographic",
           "-monitor", "none", "-serial", "stdio", "-icount", "shift=0,align=off,sleep=off", "-kernel", image]
    # QEMU runs in a process group of its own, so that the whole group (timeout and the emulator below it) ends
    # with the test; killing only the timeout wrapper would leave the emulator running.
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            start_new_session=True)
    lines = []
    reports = 0
    deadline = time.monotonic() + WALL_LIMIT_S
    try:
        for raw in proc.stdout:
            line = raw.decode("latin-1").rstrip("\r\n")
            lines.append(line)
            if line.startswith("integer:"):
                reports += 1  # last line of a report
            if reports >= REPORTS_NEEDED or time.monotonic() > deadline:
                break
    finally:
        try:
            os.killpg(proc.pid, 9)
        except ProcessLookupError:
            pass
        proc.wait()
    return lines


def check(lines):
    failures = []

    def need(condition, what):
        if not condition:
            failures.append(what)

    def index_of(prefix):
        return next((i for i, l in enumerate(lines) if l.startswith(prefix)), None)

    boot = index_of("demo: T60 board demonstration")
    start = index_of("sched: starting")
    first = index_of("task: report started at tick 0")
    need(boot is not None, "greeting")
    need(index_of("clock: ") is not None, "clock line")
    need(start is not None, "scheduler start")
    need(first is not None and start is not None and first > start, "first task after the scheduler start")
    need(first is not None and lines[first].endswith("thread mode on the process stack"),
         "first task entered through the supervisor call (thread mode, process stack)")

    ticks = [int(m.group(1)) for m in (re.match(r"report: tick (\d+) ", l) for l in lines) if m]
    need(len(ticks) >= REPORTS_NEEDED, f"{REPORTS_NEEDED} reports (got {len(ticks)})")
    need(all(b - a == 250 for a, b in zip(ticks, ticks[1:])) and ticks[:1] == [250],
         f"report every 250 ticks: {ticks}")

    preempt = [re.match(r"preempt: fpu \+(\d+) integer \+(\d+) (.*)$", l) for l in lines if l.startswith("preempt:")]
    need(preempt and all(m and int(m.group(1)) > 0 and int(m.group(2)) > 0 and m.group(3) == "both ran"
                         for m in preempt), "both busy tasks progress between every two reports")

    timeouts = [int(m.group(1)) for m in (re.match(r"events: time-out after (\d+) ticks", l) for l in lines) if m]
    early = [int(m.group(1)) for m in (re.match(r"events: bit 0 after (\d+) ticks", l) for l in lines) if m]
    need(timeouts and all(t == 100 for t in timeouts), f"event-group waits time out after 100 ticks: {timeouts}")
    need(early and all(t < 100 for t in early), f"event-group waits end early when the bit is set: {early}")

    sum_bits = expected_float_sum()
    fpu = [re.match(r"fpu: rounds (\d+) errors (\d+) sum 0x([0-9a-f]{8}) report errors (\d+)$", l)
           for l in lines if l.startswith("fpu:")]
    need(fpu and all(fpu), "fpu lines readable")
    if fpu and all(fpu):
        need(all(int(m.group(2)) == 0 and int(m.group(4)) == 0 for m in fpu),
             "no floating-point register lost across context switches")
        need(all(int(m.group(3), 16) == sum_bits for m in fpu), f"float sum is 0x{sum_bits:08x}")
        rounds = [int(m.group(1)) for m in fpu]
        need(all(b > a for a, b in zip(rounds, rounds[1:])), "fpu task keeps running")

    crc = expected_crc()
    integer = [re.match(r"integer: rounds (\d+) errors (\d+) crc 0x([0-9a-f]{8}) fpca (\d+)$", l)
               for l in lines if l.startswith("integer:")]
    need(integer and all(integer), "integer lines readable")
    if integer and all(integer):
        need(all(int(m.group(2)) == 0 for m in integer), "integer results stable")
        need(all(int(m.group(3), 16) == crc for m in integer), f"CRC is 0x{crc:08x}")
        need(all(m.group(4) == "0" for m in integer), "integer task never has a floating-point context")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--qemu", default="qemu-system-arm")
    parser.add_argument("--image", required=True)
    args = parser.parse_args()

    lines = run_qemu(args.qemu, args.image)
    failures = check(lines)
    if failures:
        print("serial output:")
        for line in lines:
            print("  " + line)
        for f in failures:
            print("FAILED: " + f)
        return 1
    print(f"demo on QEMU netduinoplus2: {len(lines)} console lines, all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
