#!/usr/bin/env python3
"""The bare minimum of a rename run, for comparison: list the folder, open each image, read
its header, look the code up in the database, rename. No log, lists, width conversion or checks."""
import os
import sys


def main():
    folder, database = sys.argv[1], sys.argv[2]
    titles = {}
    with open(database, encoding="cp932", newline="") as lines:
        for line in lines:
            if line.startswith(";"):
                continue
            columns = line.rstrip("\r\n").split(",")
            if len(columns) > 7 and columns[7] == "GBA":
                titles.setdefault(columns[0], columns[1])
    for name in sorted(os.listdir(folder)):
        base, dot, extension = name.rpartition(".")
        if extension.lower() != "gba":
            continue
        path = os.path.join(folder, name)
        with open(path, "rb") as image:
            image.seek(0xA0)
            header = image.read(18)
        code = header[12:16].split(b"\0")[0].decode("ascii", "replace")
        title = titles.get(code)
        if title is None:
            continue
        target = os.path.join(folder, title + "." + extension)
        if not os.path.exists(target):
            os.rename(path, target)


if __name__ == "__main__":
    main()
