#!/usr/bin/env python3
"""Tests of the stack report's reading of machine code and tables and of its worst-case walk."""
import os
import tempfile
import unittest
from unittest import mock

import stack_report as sr


def image_of(frames, calls):
    """An image from {name: frame} and {caller: [callees]}; addresses in order of the names."""
    image = sr.Image()
    for i, name in enumerate(frames):
        image.add_symbol(0x1000 + 4 * i, name)
        image.frame[0x1000 + 4 * i] = frames[name]
    for caller, callees in calls.items():
        image.calls[image.by_name[caller][0]] = {image.by_name[c][0] for c in callees}
    return image


def addr(image, name):
    return image.by_name[name][0]


class WorstCase(unittest.TestCase):
    def test_deepest_path_and_bounded_recursion(self):
        image = image_of({"task": 16, "a": 16, "b": 16, "walk": 10, "leaf": 4},
                         {"task": ["a", "walk"], "a": ["b"], "walk": ["walk", "leaf"]})
        image.recursion[addr(image, "walk")] = 4
        depth, path, cut = sr.Depth(image).of(addr(image, "task"))
        self.assertEqual(depth, 16 + 4 * 10 + 4)  # four frames of the walk, then its deepest callee
        self.assertEqual([image.name[a] for a in path], ["task", "walk", "leaf"])
        self.assertFalse(cut)
        self.assertEqual(sr.call_cycles(image, set(image.name)), [])

    def test_unbounded_cycle_is_reported_and_counted_once(self):
        image = image_of({"task": 8, "x": 20, "y": 30}, {"task": ["x"], "x": ["y"], "y": ["x"]})
        self.assertEqual(sr.Depth(image).of(addr(image, "task"))[0], 8 + 20 + 30)
        cycles = sr.call_cycles(image, set(image.name))
        self.assertEqual([sorted(image.name[a] for a in c) for c in cycles], [["x", "y"]])

    def test_assertion_report_is_left_out_of_the_normal_figure(self):
        image = image_of({"task": 8, "delay": 16, "printf": 500}, {"task": ["delay"], "delay": ["printf"]})
        self.assertEqual(sr.Depth(image, skip={addr(image, "printf")}).of(addr(image, "task"))[0], 24)
        self.assertEqual(sr.Depth(image).of(addr(image, "task"))[0], 524)


class Table(unittest.TestCase):
    def test_targets_exclusions_bounds_and_unknown_names(self):
        image = image_of({"run_job": 8, "flush": 40, "strstr": 8, "long": 1000, "walk": 4, "printf": 9,
                          "crt": 0}, {"strstr": ["long"]})
        image.indirect = {addr(image, "run_job"), addr(image, "crt")}
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write("# comment\nrun_job: flush  # the one driver\nstrstr: -long\nwalk: depth 3\n"
                    "printf: assertion report\ncrt:\nnowhere: flush\n")
        try:
            sr.read_indirect_table(image, f.name)
        finally:
            os.unlink(f.name)
        self.assertEqual(image.calls[addr(image, "run_job")], {addr(image, "flush")})
        self.assertEqual(image.calls[addr(image, "strstr")], set())
        self.assertEqual(image.recursion, {addr(image, "walk"): 3})
        self.assertEqual(image.assertion_report, {addr(image, "printf")})
        self.assertEqual(image.indirect, set())
        self.assertEqual(len(image.notes), 1)
        self.assertIn("nowhere", image.notes[0])


DISASSEMBLY = """
08000100 <lib_func>:
 8000100:\tpush\t{r4, r5, r6, r7, lr}
 8000102:\tvpush\t{d8-d9}
 8000106:\tsub\tsp, #8
 8000108:\tbl\t8000200 <other>
 800010c:\tblx\tr3
 800010e:\tpop\t{r4, r5, r6, r7, pc}

08000200 <other>:
 8000200:\tstmdb\tsp!, {r4, r5, r6, r7, r8, lr}
 8000204:\tsub.w\tsp, sp, #1024\t@ 0x400
 8000208:\tb.w\t8000100 <lib_func>
 800020c:\tbx\tlr
"""


class MachineCode(unittest.TestCase):
    def test_frames_branches_and_indirect_calls_of_uncompiled_code(self):
        image = sr.Image()
        image.add_symbol(0x08000100, "lib_func")
        image.add_symbol(0x08000200, "other")
        with mock.patch.object(sr, "run", return_value=DISASSEMBLY):
            sr.read_machine_code(image, "objdump", "image.elf")
        self.assertEqual(image.frame[0x08000100], 20 + 16 + 8)
        self.assertEqual(image.frame[0x08000200], 24 + 1024)
        self.assertEqual(image.calls[0x08000100], {0x08000200})
        self.assertEqual(image.calls[0x08000200], {0x08000100})
        self.assertEqual(image.indirect, {0x08000100})  # blx r3; bx lr is a return

    def test_compiler_frames_win_over_the_measurement(self):
        image = sr.Image()
        image.add_symbol(0x08000100, "lib_func")
        image.add_symbol(0x08000200, "other")
        image.frame[0x08000100] = 12
        with mock.patch.object(sr, "run", return_value=DISASSEMBLY):
            sr.read_machine_code(image, "objdump", "image.elf")
        self.assertEqual(image.frame[0x08000100], 12)


class Tasks(unittest.TestCase):
    def test_task_table_from_the_sources(self):
        with tempfile.TemporaryDirectory() as d:
            src, cfg = os.path.join(d, "main.cpp"), os.path.join(d, "config.h")
            with open(src, "w") as f:
                f.write('xTaskCreate(led_task, "led", 128, NULL, 3, &h);\n'
                        'xTaskCreate(&idleTask, "IDLE", configMINIMAL_STACK_SIZE, nullptr, 0, nullptr);\n')
            with open(cfg, "w") as f:
                f.write("#define configMINIMAL_STACK_SIZE ((uint16_t)130)\n")
            tasks = sr.read_tasks([src], [cfg])
        self.assertEqual([(t[0], t[1], t[2]) for t in tasks], [("led_task", "led", 128), ("idleTask", "IDLE", 130)])


if __name__ == "__main__":
    unittest.main()
