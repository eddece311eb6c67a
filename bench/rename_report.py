#!/usr/bin/env python3
"""Turns the figures scripts/bench-rename gathers into its tables.

rename_report.py RECORDS IMAGES   the table of one collection size: barrowquint beside the bare C
                                  program and the bare script, per image, with the ratios
rename_report.py RECORDS summary  barrowquint per image at every size, and how far the sizes differ

RECORDS holds lines "IMAGES SIDE FIGURE VALUE". The figures: micros (best run), ir (callgrind's
instructions), calls (strace's system calls), maxrss (KB), left (images left unrenamed), and each
of ir, calls and maxrss again with _empty for a run over an empty folder with the same database.
"""

import sys
from collections import defaultdict

SIDES = ("barrowquint", "bare-c", "python")
HEADINGS = ("barrowquint", "bare C", "Python")


def read_records(path):
    figures = defaultdict(dict)
    with open(path) as file:
        for line in file:
            images, side, figure, value = line.split()
            figures[(int(images), side)][figure] = float(value)
    return figures


def per_image(figures, images, figure):
    """The figure of the whole run divided by the images, for every side; None where not measured."""
    return [figures[(images, side)].get(figure) / images if figure in figures[(images, side)] else None
            for side in SIDES]


def beyond_empty(figures, images, figure):
    values = []
    for side in SIDES:
        measured = figures[(images, side)]
        if figure in measured and figure + "_empty" in measured:
            values.append((measured[figure] - measured[figure + "_empty"]) / images)
        else:
            values.append(None)
    return values


def ratio(top, bottom):
    """Only of two figures above zero: a share beyond the empty run can come out at or below it."""
    return f"{top / bottom:.2f}" if top is not None and bottom is not None and top > 0 and bottom > 0 else "-"


def row(label, values, shown, with_ratios=True):
    cells = [shown(value) if value is not None else "-" for value in values]
    ratios = [ratio(values[0], values[1]), ratio(values[0], values[2])] if with_ratios else ["", ""]
    print(f"  {label:<28}" + "".join(f"{cell:>14}" for cell in cells) + "".join(f"{cell:>16}" for cell in ratios))


def micros(value):
    return f"{value:.1f} us" if value < 10000 else f"{value / 1e6:.3f} s"


def size_table(figures, images):
    rounds = int(figures[(images, SIDES[0])].get("rounds", 0))
    print(f"{images} images (time: best of {rounds} rounds; per image: the whole run over the images, and")
    print("beyond a run over an empty folder with the same database)")
    print(f"  {'':<28}" + "".join(f"{heading:>14}" for heading in HEADINGS) +
          f"{'barrowquint/C':>16}{'barrowquint/Py':>16}")
    whole = [figures[(images, side)].get("micros") for side in SIDES]
    row("run", whole, micros)
    row("time per image", per_image(figures, images, "micros"), micros)
    row("instructions per image", per_image(figures, images, "ir"), lambda value: f"{value:,.0f}")
    row("  beyond empty", beyond_empty(figures, images, "ir"), lambda value: f"{value:,.0f}")
    row("system calls per image", per_image(figures, images, "calls"), lambda value: f"{value:.2f}")
    row("  beyond empty", beyond_empty(figures, images, "calls"), lambda value: f"{value:.2f}")
    row("peak memory (max RSS)", [figures[(images, side)].get("maxrss") for side in SIDES],
        lambda value: f"{value / 1024:.1f} MB")
    row("  per image beyond empty", [None if value is None else value * 1024 for value in
                                     beyond_empty(figures, images, "maxrss")], lambda value: f"{value:.0f} B")
    row("left unrenamed", [figures[(images, side)].get("left") for side in SIDES],
        lambda value: f"{value:.0f}", with_ratios=False)


def spread(values):
    """The largest over the smallest, of the values that were measured."""
    measured = [value for value in values if value is not None]
    return f"{max(measured) / min(measured):.3f}" if len(measured) > 1 and min(measured) > 0 else "-"


def summary(figures):
    sizes = sorted({images for images, _ in figures if images > 0})
    print("barrowquint per image at each size (the goal: instructions per image within 10% over the sizes)")
    print(f"  {'images':>8}{'time':>12}{'instructions':>14}{'beyond empty':>14}{'calls':>8}"
          f"{'instr. /C':>11}{'instr. /Py':>11}{'time /C':>9}{'time /Py':>10}")
    columns = defaultdict(list)
    for images in sizes:
        time = per_image(figures, images, "micros")
        ir = per_image(figures, images, "ir")
        ir_beyond = beyond_empty(figures, images, "ir")[0]
        calls = per_image(figures, images, "calls")[0]
        columns["time"].append(time[0])
        columns["ir"].append(ir[0])
        columns["ir_beyond"].append(ir_beyond)
        columns["calls"].append(calls)
        shown = [micros(time[0]) if time[0] is not None else "-", f"{ir[0]:,.0f}" if ir[0] is not None else "-",
                 f"{ir_beyond:,.0f}" if ir_beyond is not None else "-", f"{calls:.2f}" if calls is not None else "-"]
        print(f"  {images:>8}{shown[0]:>12}{shown[1]:>14}{shown[2]:>14}{shown[3]:>8}"
              f"{ratio(ir[0], ir[1]):>11}{ratio(ir[0], ir[2]):>11}{ratio(time[0], time[1]):>9}"
              f"{ratio(time[0], time[2]):>10}")
    print(f"  largest over smallest: instructions per image {spread(columns['ir'])}, beyond empty "
          f"{spread(columns['ir_beyond'])}; time per image {spread(columns['time'])}; "
          f"system calls per image {spread(columns['calls'])}")


def main(arguments):
    if len(arguments) != 2:
        sys.exit("usage: rename_report.py RECORDS IMAGES|summary")
    figures = read_records(arguments[0])
    if arguments[1] == "summary":
        summary(figures)
    else:
        size_table(figures, int(arguments[1]))


if __name__ == "__main__":
    main(sys.argv[1:])
