#!/usr/bin/env python3
"""Worst-case stack depth of each task and of the main stack of a chip image, from its call graph.

Inputs, all produced by the arm-none-eabi build:
  - the compiler's call graph with each function's frame (-fcallgraph-info=su: one .ci file per object),
  - the linked image (.elf, read with arm-none-eabi-objdump) and its map file (which object gave which section),
  - the firmware sources that create the tasks (xTaskCreate with the entry, name and depth in words).

For each function of the image its frame comes from the compiler; library code that was not compiled here
(C library, compiler support) is measured from its machine code (pushes, vpush, sub sp). Calls are the
compiler's edges plus every direct branch to another function in the machine code (so calls from inline
assembly and inside the libraries count too). Indirect calls are resolved only through the reviewed table
indirect_calls.txt next to this script (which also bounds recursion); anything left over, and every call
cycle it does not bound, is listed as unresolved.

A task's worst case is its entry's deepest path plus what lands on its process stack when it is interrupted
and switched out (see SWITCH_FRAME_BYTES). The main stack holds the start-up path (Reset_Handler to the
scheduler start) and every interrupt handler nested on top of it. Each figure is given for normal operation
and with the kernel's assertion report (printf), which only runs when a kernel check fails.

Exit status 1 when a stack's worst case is above its size (also with the assertion report), or an input is
unreadable.
"""
import argparse
import collections
import os
import re
import subprocess
import sys

# What an interrupted task's process stack gets on top of its deepest frame. Handlers run on the main stack,
# so however deep interrupts nest, only the first exception frame lands on the task's stack:
#   hardware frame with the floating-point part: R0-R3, R12, LR, PC, xPSR, S0-S15, FPSCR, reserved = 104
#   alignment word the core inserts to keep the frame 8-byte aligned                                =   4
#   the context switch (PendSV) then saves S16-S31 (extended frame only)                           =  64
#   and R4-R11 with EXC_RETURN                                                                      =  36
SWITCH_FRAME_BYTES = 104 + 4 + 64 + 36
# A handler that interrupts another handler stacks its frame on the main stack: the extended frame with the
# alignment word, as the interrupted handler may have used the floating-point unit.
NESTED_FRAME_BYTES = 104 + 4

INDIRECT = "__indirect_call"


class Image:
    """Functions of the linked image: address, name, frame, callees, indirect call sites."""

    def __init__(self):
        self.name = {}  # address -> symbol
        self.by_name = collections.defaultdict(list)  # symbol -> addresses (locals may repeat)
        self.frame = {}  # address -> bytes
        self.calls = collections.defaultdict(set)  # address -> callee addresses
        self.indirect = set()  # addresses of functions with an unresolved indirect call
        self.notes = []
        self.recursion = {}  # address -> how many frames of it can be on a stack at once
        self.assertion_report = set()  # functions only a failed assertion calls
        self.excluded = []  # (caller, callee) calls the table rules out
        self.weak = set()  # addresses named only by a weak symbol so far
        self.symbols = {}  # every symbol of the image -> value (also linker-script symbols)

    def add_symbol(self, addr, name, weak=False):
        # Of several names at one address (weak aliases of a default handler) the strong one names it.
        if addr not in self.name or (addr in self.weak and not weak):
            self.name[addr] = name
            self.weak.discard(addr)
            if weak:
                self.weak.add(addr)
        self.by_name[name].append(addr)


def run(cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def read_symbols(image, objdump, elf):
    """Function symbols of the image (objdump -t): address -> name."""
    for line in run([objdump, "-t", elf]).splitlines():
        m = re.match(r"^([0-9a-f]{8}) (.{7}) (\S+)\s+([0-9a-f]{8}) (.+)$", line)
        if not m:
            continue
        name = m.group(5).split()[-1]
        image.symbols[name] = int(m.group(1), 16)
        if "F" not in m.group(2) or not m.group(3).startswith(".text"):
            continue
        image.add_symbol(int(m.group(1), 16) & ~1, name, weak="w" in m.group(2))


def section_objects(map_file):
    """Per code section of the map file (.text.<symbol>): (symbol, object file, address)."""
    result = []
    with open(map_file, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    # Sections listed before the memory map are the ones the linker discarded.
    i = next((n for n, line in enumerate(lines) if line.startswith("Linker script and memory map")), len(lines))
    while i < len(lines):
        # .text.<symbol>, or .text.startup.<symbol> for main and the static constructors.
        m = re.match(r"^ \.text\.(?:startup\.)?(\S+)(?:\s+0x([0-9a-f]+)\s+0x[0-9a-f]+\s+(\S+))?$", lines[i])
        if m:
            if m.group(2) is None and i + 1 < len(lines):  # long names put address and object on the next line
                n = re.match(r"^\s+0x([0-9a-f]+)\s+0x[0-9a-f]+\s+(\S+)$", lines[i + 1])
                if n:
                    result.append((m.group(1), n.group(2), int(n.group(1), 16)))
                    i += 1
            elif m.group(2):
                result.append((m.group(1), m.group(3), int(m.group(2), 16)))
        i += 1
    return result


def call_graph_file(obj, build_dir):
    """The .ci file the compiler wrote next to an object (also for a member of a static library)."""
    m = re.match(r"^(.*)\((.*)\)$", obj)
    if not m:
        path = os.path.join(build_dir, obj)
        return os.path.splitext(path)[0] + ".ci"
    archive, member = m.groups()
    stem = os.path.splitext(member)[0] + ".ci"
    found = []
    for root, _, files in os.walk(os.path.join(build_dir, os.path.dirname(archive))):
        found += [os.path.join(root, f) for f in files if f == stem]
    if len(found) > 1:
        raise SystemExit(f"stack_report: {obj}: several call graphs named {stem}")
    return found[0] if found else None


NODE = re.compile(r'^node: \{ title: "([^"]+)" label: "(.*?)"( shape : ellipse)? \}$')
EDGE = re.compile(r'^edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)"')


def read_call_graphs(image, map_file, build_dir):
    """Frames and edges from the compiler's call graphs of the objects that went into the image."""
    sections = section_objects(map_file)
    local_addr = {}  # (ci file, symbol) -> address, for functions local to one object
    files, missing = set(), set()
    for symbol, obj, addr in sections:
        if obj.startswith("/"):
            continue  # a system library: no call graph, measured from the machine code
        ci = call_graph_file(obj, build_dir)
        if ci is None or not os.path.exists(ci):
            missing.add(obj)
            continue
        local_addr[(ci, symbol)] = addr
        files.add(ci)
    if not files:
        raise SystemExit("stack_report: no call graphs found; is the image compiled with -fcallgraph-info=su?")
    for obj in sorted(missing):
        image.notes.append(f"no call graph for {obj}: its functions are measured from the machine code")

    def resolve(ci, title):
        if ":" in title:  # "source:symbol" names a function local to this object
            return local_addr.get((ci, title.rsplit(":", 1)[1]))
        addrs = image.by_name.get(title)
        return addrs[0] if addrs and len(addrs) == 1 else local_addr.get((ci, title))

    for ci in sorted(files):
        with open(ci, encoding="utf-8", errors="replace") as f:
            graph = f.read().splitlines()
        for line in graph:
            m = NODE.match(line.strip())
            if m and not m.group(3):
                frame = re.search(r"\\n(\d+) bytes \(([a-z,]+)\)$", m.group(2))
                addr = resolve(ci, m.group(1))
                if addr is None:
                    continue  # dropped by the linker
                if frame is None or frame.group(2) != "static":
                    image.notes.append(f"{image.name[addr]}: frame not static ({m.group(2)})")
                    image.indirect.add(addr)
                    continue
                image.frame[addr] = max(image.frame.get(addr, 0), int(frame.group(1)))
                continue
            m = EDGE.match(line.strip())
            if m:
                src = resolve(ci, m.group(1))
                if src is None:
                    continue
                if m.group(2) == INDIRECT:
                    image.indirect.add(src)
                    continue
                dst = resolve(ci, m.group(2))
                if dst is not None:  # otherwise not in the image: expanded inline or never linked
                    image.calls[src].add(dst)


PUSH = re.compile(r"^(push|stmdb\s+sp!,)\s*\{([^}]*)\}")
VPUSH = re.compile(r"^(vpush|vstmdb\s+sp!,)\s*\{([^}]*)\}")
SUB_SP = re.compile(r"^(sub|sub\.w|subw)\s+sp,\s*(?:sp,\s*)?#(\d+)")
BRANCH = re.compile(r"^(bl|b|b\.w|b\.n)\s+([0-9a-f]+) <([^>+]+)>")
REG_BRANCH = re.compile(r"^(blx|bx)\s+(r\d+|ip|sl|fp)$")


def register_count(regs):
    count = 0
    for part in regs.split(","):
        part = part.strip()
        if "-" in part:
            lo, hi = (int(re.sub(r"\D", "", r)) for r in part.split("-"))
            count += hi - lo + 1
        elif part:
            count += 1
    return count


def read_machine_code(image, objdump, elf):
    """Direct branches between functions of every function; frames and indirect branches of the functions the
    compiler gave no figure for (measured as the sum of every stack decrement in the body: an upper bound)."""
    current = None
    measured = collections.defaultdict(int)
    reg_branch = set()
    for line in run([objdump, "-d", "--no-show-raw-insn", elf]).splitlines():
        m = re.match(r"^([0-9a-f]{8}) <([^>]+)>:$", line)
        if m:
            addr = int(m.group(1), 16)
            current = addr if addr in image.name else None
            if current is not None:
                measured[current] += 0
            continue
        if current is None:
            continue
        m = re.match(r"^\s+[0-9a-f]+:\s+(.*)$", line)
        if not m:
            continue
        insn = m.group(1).split(";")[0].split("@")[0].strip()
        if (p := PUSH.match(insn)) is not None:
            measured[current] += 4 * register_count(p.group(2))
        elif (p := VPUSH.match(insn)) is not None:
            size = 8 if p.group(2).strip().startswith("d") else 4
            measured[current] += size * register_count(p.group(2))
        elif (p := SUB_SP.match(insn)) is not None:
            measured[current] += int(p.group(2))
        elif (p := BRANCH.match(insn)) is not None:
            target = int(p.group(2), 16)
            if target in image.name and target != current:
                image.calls[current].add(target)
        elif REG_BRANCH.match(insn):
            reg_branch.add(current)
    for addr, frame in measured.items():
        if addr not in image.frame:
            image.frame[addr] = frame
            if addr in reg_branch:
                image.indirect.add(addr)


def read_indirect_table(image, path):
    """Known targets of indirect calls: 'caller: target target ...' per line, '#' comments."""
    resolved = set()
    with open(path, encoding="utf-8") as f:
        table = f.read().splitlines()
    for number, raw in enumerate(table, 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        caller, _, targets = line.partition(":")
        callers = image.by_name.get(caller.strip(), [])
        if not callers:
            image.notes.append(f"{os.path.basename(path)}:{number}: {caller.strip()} is not in the image")
        words = targets.split()
        if words == ["assertion", "report"]:
            image.assertion_report.update(callers)
            continue
        if len(words) == 2 and words[0] == "depth":
            for addr in callers:
                image.recursion[addr] = int(words[1])
            continue
        for addr in callers:
            if not words:
                resolved.add(addr)  # an indirect call that never happens
            for target in words:
                removed = target.startswith("-")
                found = image.by_name.get(target.lstrip("-"))
                if not found:
                    image.notes.append(f"{os.path.basename(path)}:{number}: {target.lstrip('-')} is not in the image")
                elif removed:
                    image.calls[addr].difference_update(found)
                    image.excluded.append((addr, found[0]))
                else:
                    image.calls[addr].update(found)
                    resolved.add(addr)
    # Functions the table covers call only the listed targets indirectly.
    image.indirect -= resolved


def read_init_arrays(image, objdump, elf):
    """The start-up calls every function of .preinit_array and .init_array (static constructors)."""
    init = image.by_name.get("__libc_init_array")
    if not init:
        return
    for section in (".preinit_array", ".init_array"):
        for addr in section_words(objdump, elf, section):
            if (addr & ~1) in image.name:
                image.calls[init[0]].add(addr & ~1)
    image.indirect.discard(init[0])


def section_words(objdump, elf, section):
    """The 32-bit little-endian words of a section."""
    words = []
    try:
        dump = run([objdump, "-s", "-j", section, elf])
    except subprocess.CalledProcessError:
        return words
    for line in dump.splitlines():
        parts = line.split()
        if len(parts) < 2 or not re.fullmatch(r"[0-9a-f]+", parts[0]) or "Contents" in line:
            continue
        for chunk in parts[1:5]:
            if re.fullmatch(r"[0-9a-f]{8}", chunk):
                words.append(int.from_bytes(bytes.fromhex(chunk), "little"))
    return words


def vector_handlers(image, objdump, elf):
    """Handlers in the vector table (word 0, the initial stack pointer, left out), by address."""
    words = section_words(objdump, elf, ".isr_vector")
    return sorted({w & ~1 for w in words[1:] if (w & ~1) in image.name})


class Depth:
    """Deepest path from a function. Recursion the table bounds counts its frames that many times; any other
    call cycle is cut where it closes and reported."""

    def __init__(self, image, skip=()):
        self.image = image
        self.skip = set(skip)  # functions whose calls are left out
        self.memo = {}
        self.cycles = set()

    def of(self, addr, active=()):
        if addr in self.memo:
            return self.memo[addr]
        bound = self.image.recursion.get(addr)
        if addr in active:
            if bound is None:
                cycle = active[active.index(addr):] + (addr,)
                self.cycles.add(" -> ".join(self.image.name[a] for a in cycle))
            return 0, [], True
        best, path, cut = 0, [], False
        for callee in sorted(self.image.calls.get(addr, ())):
            if callee in self.skip:
                continue
            if callee == addr and bound is not None:
                continue  # counted below, bound times
            d, p, c = self.of(callee, active + (addr,))
            cut |= c
            if d > best:
                best, path = d, p
        frames = self.image.frame.get(addr, 0) * (bound or 1)
        result = (frames + best, [addr] + path)
        if not cut:  # a figure with a cycle cut below depends on where the walk entered the cycle
            self.memo[addr] = result + (False,)
        return result + (cut,)

    def reachable(self, addr):
        seen, todo = set(), [addr]
        while todo:
            a = todo.pop()
            if a not in seen:
                seen.add(a)
                todo += self.image.calls.get(a, ())
        return seen


def call_cycles(image, scope):
    """Groups of functions that call each other in a circle (strongly connected components), apart from the
    recursion the table bounds."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in image.calls.get(v, ()):
            if w not in scope:
                continue
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = set()
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.add(w)
                if w == v:
                    break
            if len(group) > 1 or v in image.calls.get(v, ()):
                if not group & set(image.recursion):
                    groups.append(group)

    limit = sys.getrecursionlimit()
    sys.setrecursionlimit(max(limit, 10000))
    for v in sorted(scope):
        if v not in index:
            visit(v)
    sys.setrecursionlimit(limit)
    return groups


def read_tasks(sources, config):
    """(entry, name, depth in words, source) of each xTaskCreate call; depths may name config macros."""
    macros = {}
    for path in config:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for m in re.finditer(r"^#define\s+(\w+)\s+\(?\s*(?:\(\w+\))?\s*(\d+)\s*\)?\s*$", text, re.M):
            macros[m.group(1)] = int(m.group(2))
    tasks = []
    for path in sources:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for m in re.finditer(r'xTaskCreate\(\s*&?(\w+)\s*,\s*"([^"]*)"\s*,\s*(\w+)', text):
            depth = m.group(3)
            if not depth.isdigit() and depth not in macros:
                raise SystemExit(f"stack_report: {path}: stack depth {depth} of {m.group(2)} unknown")
            tasks.append((m.group(1), m.group(2), int(depth) if depth.isdigit() else macros[depth], path))
    return tasks


def entry_address(image, entry, source):
    """A task entry by its source name: the image's function of that name, C++ or C."""
    candidates = [a for n, addrs in image.by_name.items() for a in addrs
                  if n == entry or re.match(rf"^_Z(?:N12_GLOBAL__N_1)?{len(entry)}{entry}\w*$", n)]
    if len(set(candidates)) != 1:
        raise SystemExit(f"stack_report: task entry {entry} ({source}): {len(set(candidates))} functions match")
    return candidates[0]


def demangler(names, cxxfilt):
    """Readable names for the report (the symbols themselves when c++filt is missing)."""
    names = sorted(set(names))
    try:
        out = subprocess.run([cxxfilt], input="\n".join(names), check=True, capture_output=True,
                             text=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        out = names
    return dict(zip(names, out)) if len(out) == len(names) else {n: n for n in names}


def report(args):
    image = Image()
    read_symbols(image, args.objdump, args.elf)
    read_call_graphs(image, args.map, args.build_dir)
    read_machine_code(image, args.objdump, args.elf)
    read_indirect_table(image, args.indirect)
    read_init_arrays(image, args.objdump, args.elf)
    # Two walks: normal operation, and with the report a failed kernel assertion prints on the same stack.
    normal, asserting = Depth(image, skip=image.assertion_report), Depth(image)
    title = os.path.splitext(os.path.basename(args.elf))[0]
    rows, paths, scope = [], [], set()

    def add(label, entry, roots, extra):
        worst = max(normal.of(r)[0] for r in roots) + extra
        with_assert = max(asserting.of(r)[0] for r in roots) + extra
        rows.append((label, entry, worst, with_assert))
        for r in roots:
            scope.update(asserting.reachable(r))

    for entry, name, words, source in read_tasks(args.tasks, args.config):
        addr = entry_address(image, entry, source)
        add(name, entry, [addr], SWITCH_FRAME_BYTES)
        rows[-1] += (4 * words,)
        paths.append((name, normal.of(addr)[1]))

    # The main stack: start-up until the scheduler starts (main's frames are dropped then), and on top of it
    # every handler of the vector table nested into every other one, each with its exception frame: an upper
    # bound, as handlers of one priority cannot nest.
    reset = image.by_name["Reset_Handler"][0]
    handlers = [h for h in vector_handlers(image, args.objdump, args.elf) if h != reset]
    nesting = sum(asserting.of(h)[0] + NESTED_FRAME_BYTES for h in handlers)
    add("main stack", "Reset_Handler", [reset], nesting)
    rows[-1] += (image.symbols["_estack"] - image.symbols["_sstack"],)
    paths.append(("main stack", normal.of(reset)[1]))
    for h in handlers:
        scope.update(asserting.reachable(h))

    unresolved = sorted(image.name[a] for a in image.indirect & scope)
    names = demangler(list(image.name.values()), args.cxxfilt)
    cycles = sorted(", ".join(sorted(names[image.name[a]] for a in c)) for c in call_cycles(image, scope))

    lines = [f"{title}: worst-case stack on the chip: each task's deepest call path plus {SWITCH_FRAME_BYTES} "
             "bytes of exception frame and saved context; the main stack holds the start-up and every "
             "interrupt handler nested",
             f"  {'stack':<16} {'entry':<16} {'worst':>6} {'size':>6} {'margin':>7} {'%':>6}   "
             "with a kernel assertion report: worst, margin"]
    failed = []
    for label, entry, worst, with_assert, size in rows:
        margin, assert_margin = size - worst, size - with_assert
        if min(margin, assert_margin) < 0:
            failed.append(label)
        lines.append(f"  {label:<16} {entry:<16} {worst:>6} {size:>6} {margin:>7} {100.0 * margin / size:>5.1f}%"
                     f"   {with_assert:>6} {assert_margin:>6}" + ("  OVERFLOW" if margin < 0 else "")
                     + ("  OVERFLOW while reporting" if margin >= 0 > assert_margin else ""))
    lines.append(f"  main stack: {len(handlers)} handlers: "
                 + ", ".join(f"{names[image.name[h]]} {asserting.of(h)[0]}" for h in handlers))
    lines.append("  unresolved indirect calls in: " + (", ".join(names[n] for n in unresolved) or "none"))
    lines.append("  recursion the table does not bound (counted once): "
                 + ("; ".join(f"{{{c}}}" for c in cycles) or "none"))
    for caller, callee in image.excluded:
        lines.append(f"  ruled out by the table: {names[image.name[caller]]} -> {names[image.name[callee]]}")
    for note in image.notes:
        lines.append("  note: " + note)
    if args.verbose:
        for label, path in paths:
            lines.append(f"  deepest path of {label}: "
                         + " > ".join(f"{names[image.name[a]]} ({image.frame.get(a, 0)})" for a in path))
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    if args.output:
        with open(args.output, "w", encoding="utf-8") as f:
            f.write(text)
    if args.table:
        with open(args.table, "w", encoding="utf-8") as f:
            f.write("".join(f"{r[0]}\t{r[2]}\t{r[4]}\n" for r in rows))
    if failed:
        sys.stderr.write(f"stack_report: {title}: worst case above the stack size: {', '.join(failed)}\n")
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--elf", required=True)
    parser.add_argument("--map", required=True)
    parser.add_argument("--build-dir", required=True, help="where the objects and their .ci files are")
    parser.add_argument("--tasks", nargs="+", required=True, help="sources with the xTaskCreate calls")
    parser.add_argument("--config", nargs="*", default=[], help="headers defining stack depth macros")
    parser.add_argument("--indirect", default=os.path.join(os.path.dirname(__file__), "indirect_calls.txt"))
    parser.add_argument("--objdump", default="arm-none-eabi-objdump")
    parser.add_argument("--cxxfilt", default="arm-none-eabi-c++filt")
    parser.add_argument("--output", help="also write the report here")
    parser.add_argument("--table", help="task name, worst case and size in bytes, tab-separated")
    parser.add_argument("--verbose", action="store_true", help="the deepest path of each task")
    return report(parser.parse_args())


if __name__ == "__main__":
    sys.exit(main())
