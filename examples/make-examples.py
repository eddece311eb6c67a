#!/usr/bin/env python3
"""Writes the example collection: synthetic GBA and Super Famicom images (made-up headers, no
game data) and a title database that names them. Run from anywhere; writes beside itself."""
import os
import zlib

here = os.path.dirname(os.path.abspath(__file__))


def gba(name, title, code):
    image = bytearray(b"\xff" * 4096)
    image[0xA0:0xAC] = title.encode("ascii").ljust(12, b"\0")
    image[0xAC:0xB2] = code.encode("ascii")
    return name, bytes(image)


def smc(name, seed):
    # A 512-byte copier header, then the "ROM": the checksum skips the header.
    rom = bytes((seed * 7 + i * 13) & 0xFF for i in range(8192))
    return name, bytes(512) + rom, "%08X" % zlib.crc32(rom)


def write(folder, name, data):
    os.makedirs(os.path.join(here, folder), exist_ok=True)
    with open(os.path.join(here, folder, name), "wb") as out:
        out.write(data)


def main():
    for name, data in (gba("sample1.gba", "SAMPLE QUEST", "BQSJ01"),
                       gba("racer.gba", "ROAD RACER", "BQRE01"),
                       gba("puzzle.gba", "BLOCKS", "BQPJ01"),
                       gba("unknown.gba", "NOT LISTED", "ZZZZ01")):
        write("gba", name, data)
    write("gba", "sample1.sav", b"\0" * 64)  # a save file travels with its image
    snes = [smc("sfc-a.smc", 1), smc("sfc-b.smc", 2)]
    for name, data, _ in snes:
        write("sfc", name, data)
    lines = [
        "; Example titles: id,title,L,S,P,G,date,machine,R,",
        "BQSJ,サンプルクエスト,Barrowquint,,,,20040708,GBA,,",
        "BQRE,Road Racer,Barrowquint,,,,20050301,GBA,,",
        "BQPJ BQPE,ﾌﾞﾛｯｸ ﾊﾟｽﾞﾙ,Barrowquint,,,,031120,GBA,,",
        "%s,スーパーサンプル,Barrowquint,,,,19951124,SNES,," % snes[0][2],
        "%s,Sample Disc2,Barrowquint,,,,19960315,SNES,," % snes[1][2],
    ]
    with open(os.path.join(here, "titles.txt"), "wb") as out:
        out.write("".join(line + "\r\n" for line in lines).encode("cp932"))


if __name__ == "__main__":
    main()
