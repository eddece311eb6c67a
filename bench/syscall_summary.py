#!/usr/bin/env python3
"""Turns the summaries of two rename runs into system calls per image.

syscall_summary.py IMAGES RUN EMPTY [TOP]
RUN and EMPTY are `strace -f -c -U calls,errors,name` summaries: of a run over IMAGES images, and of
a run over an empty folder with the same database, which holds what a run costs whatever the
folder (start, reading the database, the logs). Prints the calls per image of the whole run and
beyond the empty run, then the TOP (default 12) calls that grow most with the images, each per image.
"""

import sys


def read_summary(path):
    """{syscall: (calls, errors)} from one summary; the total line is left out."""
    counts = {}
    with open(path) as file:
        for line in file:
            fields = line.split()
            if len(fields) not in (2, 3) or not fields[0].isdigit():
                continue
            name = fields[-1]
            if name == "total":
                continue
            errors = int(fields[1]) if len(fields) == 3 else 0
            counts[name] = (int(fields[0]), errors)
    if not counts:
        sys.exit(f"syscall_summary: {path} holds no strace summary")
    return counts


def main(arguments):
    if len(arguments) not in (3, 4):
        sys.exit("usage: syscall_summary.py IMAGES RUN EMPTY [TOP]")
    images = int(arguments[0])
    if images <= 0:
        sys.exit("syscall_summary: IMAGES must be above 0")
    run, empty = read_summary(arguments[1]), read_summary(arguments[2])
    top = int(arguments[3]) if len(arguments) == 4 else 12

    def calls(summary, name):
        return summary.get(name, (0, 0))[0]

    run_total = sum(count for count, _ in run.values())
    empty_total = sum(count for count, _ in empty.values())
    print(f"{images} images: {run_total} calls in the run, {empty_total} in the empty run; per image "
          f"{run_total / images:.2f}, beyond the empty run {(run_total - empty_total) / images:.2f}")
    grown = sorted((name for name in run if calls(run, name) > calls(empty, name)),
                   key=lambda name: (calls(empty, name) - calls(run, name), name))
    print(f"  {'syscall':<18} {'per image':>10} {'beyond empty':>13} {'errors/image':>13} {'run':>9} {'empty':>9}")
    for name in grown[:top]:
        count, errors = run[name]
        print(f"  {name:<18} {count / images:>10.3f} {(count - calls(empty, name)) / images:>13.3f} "
              f"{errors / images:>13.3f} {count:>9} {calls(empty, name):>9}")
    rest = grown[top:]
    if rest:
        others = sum(calls(run, name) - calls(empty, name) for name in rest)
        print(f"  {len(rest)} other calls that grow: {others / images:.3f} per image beyond the empty run")


if __name__ == "__main__":
    main(sys.argv[1:])
