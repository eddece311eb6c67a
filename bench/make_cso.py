#!/usr/bin/env python3
"""Writes a plain 2048-byte-sector image as a CSO (version 1: raw deflate blocks, a block that
does not shrink stored plain) for the benchmarks.

make_cso.py IMAGE OUTPUT [BLOCK_SIZE]

Blocks of zeros, most of a benchmark disc, are compressed once and reused, so a 4 GB image
takes seconds.
"""

import struct
import sys
import zlib

PLAIN = 0x80000000


def deflate(block):
    packer = zlib.compressobj(6, zlib.DEFLATED, -15)
    return packer.compress(block) + packer.flush()


def main():
    image, output = sys.argv[1], sys.argv[2]
    block_size = int(sys.argv[3]) if len(sys.argv) > 3 else 2048
    with open(image, "rb") as source:
        source.seek(0, 2)
        total = source.tell()
        source.seek(0)
        blocks = (total + block_size - 1) // block_size
        zero_block = bytes(block_size)
        zero_packed = deflate(zero_block)
        index = []
        with open(output, "wb") as out:
            header_size = 0x18
            out.write(b"CISO" + struct.pack("<IQIBBH", header_size, total, block_size, 1, 0, 0))
            out.write(bytes(4 * (blocks + 1)))
            position = out.tell()
            for _ in range(blocks):
                block = source.read(block_size)
                block += bytes(block_size - len(block))
                packed = zero_packed if block == zero_block else deflate(block)
                if len(packed) >= block_size:
                    index.append(position | PLAIN)
                    out.write(block)
                    position += block_size
                else:
                    index.append(position)
                    out.write(packed)
                    position += len(packed)
            index.append(position)
            out.seek(header_size)
            out.write(struct.pack(f"<{len(index)}I", *index))


if __name__ == "__main__":
    main()
