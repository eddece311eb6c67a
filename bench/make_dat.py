#!/usr/bin/env python3
"""Writes a Logiqx XML DAT of GAMES PlayStation games (serials, three ROMs each with every hash)
to PATH, about 500 bytes a game: 200,000 games make about 100 MB. Names hold commas, ampersands
and Japanese text, as real DATs do."""
import sys

def main():
    path, games = sys.argv[1], int(sys.argv[2])
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<datafile>\n'
                  '\t<header>\n\t\t<name>Generated</name>\n\t\t<description>Generated &amp; big</description>\n'
                  '\t</header>\n')
        for n in range(games):
            name = f"Game {n:06d}, The &amp; Sequel 伝説 (Japan) (En,Ja)"
            out.write(f'\t<game name="{name}">\n\t\t<description>{name}</description>\n'
                      f'\t\t<serial>SLPS-{n:05d}</serial>\n')
            for track in (1, 2):
                crc = (n * 2654435761 + track) & 0xFFFFFFFF
                out.write(f'\t\t<rom name="Game {n:06d} (Track {track}).bin" size="{n * 2352 + track}" '
                          f'crc="{crc:08x}" md5="{crc:08x}{n:024x}" sha1="{crc:08x}{n:032x}"/>\n')
            out.write("\t</game>\n")
        out.write("</datafile>\n")

main()
