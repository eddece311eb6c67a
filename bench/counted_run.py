#!/usr/bin/env python3
"""Runs a program and prints its wall time and what it read, from the kernel's I/O accounting.

counted_run.py [--cwd DIR] [--log FILE] PROGRAM [ARG...]
prints one line: microseconds rchar read_bytes syscr exit-status source parent-rchar

rchar counts the bytes its read calls returned (page cache or not), read_bytes what had to come
from the storage device, syscr the read calls. They are taken from /proc/PID/io once the child
has ended but before it is reaped, so they are the child's alone (source "child"). Where that file
cannot be read then, they come from the growth of this process's own totals, to which the kernel
adds a child's when it reaps it (source "parent"). parent-rchar is that growth in any case: a
check on the first figure, larger only by this helper's own few reads of /proc.
"""

import os
import subprocess
import sys
import time

FIELDS = ("rchar", "read_bytes", "syscr")


def io_counts(path):
    with open(path) as file:
        return {name: int(value) for name, value in (line.split(":") for line in file)}


def parse(arguments):
    cwd, log = None, os.devnull
    while arguments and arguments[0] in ("--cwd", "--log"):
        if len(arguments) < 2:
            break
        if arguments[0] == "--cwd":
            cwd = arguments[1]
        else:
            log = arguments[1]
        arguments = arguments[2:]
    if not arguments:
        sys.exit("usage: counted_run.py [--cwd DIR] [--log FILE] PROGRAM [ARG...]")
    return cwd, log, arguments


def main():
    cwd, log, command = parse(sys.argv[1:])
    with open(log, "wb") as output:
        before = io_counts("/proc/self/io")
        start = time.perf_counter()
        child = subprocess.Popen(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=output, stderr=output)
        # WNOWAIT leaves the child a zombie, whose /proc entry still holds its final counts.
        os.waitid(os.P_PID, child.pid, os.WEXITED | os.WNOWAIT)
        micros = int((time.perf_counter() - start) * 1e6)
        try:
            counts, source = io_counts(f"/proc/{child.pid}/io"), "child"
        except OSError:
            counts, source = None, "parent"
        status = child.wait()
        after = io_counts("/proc/self/io")
    grown = {name: after[name] - before[name] for name in FIELDS}
    counts = counts or grown
    print(micros, *(counts[name] for name in FIELDS), status, source, grown["rchar"])


if __name__ == "__main__":
    main()
