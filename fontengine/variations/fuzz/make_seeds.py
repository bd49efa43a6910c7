#!/usr/bin/python3
"""Cuts the seed corpus out of tests/data/variable.ttf: its HVAR and MVAR item variation stores
and its avar segment maps. Run from this folder: /usr/bin/python3 make_seeds.py"""
import struct

from fontTools.ttLib import TTFont

font = TTFont("../tests/data/variable.ttf")
hvar, mvar, avar = font.reader["HVAR"], font.reader["MVAR"], font.reader["avar"]
with open("corpus/hvar-store.bin", "wb") as f:
    f.write(hvar[struct.unpack(">I", hvar[4:8])[0]:])
with open("corpus/mvar-store.bin", "wb") as f:
    f.write(mvar[struct.unpack(">H", mvar[10:12])[0]:])
with open("corpus/avar-segment.bin", "wb") as f:
    f.write(avar[8:])

# A store on one axis whose first column holds 32-bit deltas (the word count's top bit).
def b16(v):
    return struct.pack(">H", v & 0xFFFF)


def f2(v):
    return b16(int(round(v * 16384)))


regions = b16(1) + b16(2) + f2(0) + f2(1) + f2(1) + f2(-1) + f2(-1) + f2(0)
data = b16(2) + b16(0x8001) + b16(2) + b16(0) + b16(1)
data += struct.pack(">iH", 100000, 0xFFFE) + struct.pack(">ih", -70000, 300)
with open("corpus/long-words-store.bin", "wb") as f:
    f.write(b16(1) + struct.pack(">I", 12) + b16(1) + struct.pack(">I", 12 + len(regions)) + regions + data)

# Glyph variation data of the glyph fixture's simple glyph "A" and composite glyph "B".
glyphs = TTFont("../tests/data/glyphvariations.ttf")
gvar = glyphs.reader["gvar"]
count, flags, array = struct.unpack(">HHI", gvar[12:20])
offsets = [struct.unpack(">I" if flags & 1 else ">H", gvar[20 + i * (4 if flags & 1 else 2):][:4 if flags & 1 else 2])[0]
           * (1 if flags & 1 else 2) for i in range(count + 1)]
for index, name in ((1, "gvar-simple.bin"), (2, "gvar-composite.bin")):
    with open("corpus/" + name, "wb") as f:
        f.write(gvar[array + offsets[index]:array + offsets[index + 1]])

# Regression: two 32-bit columns of the largest deltas on one region; at 0.7 of the axis their sum
# lies far beyond an integer, which once made converting it undefined.
regions = b16(1) + b16(1) + f2(0) + f2(1) + f2(1)
data = b16(1) + b16(0x8002) + b16(2) + b16(0) + b16(0)
data += struct.pack(">ii", 0x7FFFFFFF, 0x7FFFFFFF)
with open("corpus/regression-delta-sum-overflow.bin", "wb") as f:
    f.write(b16(1) + struct.pack(">I", 12) + b16(1) + struct.pack(">I", 12 + len(regions)) + regions + data)

# Whole HVAR tables, one with an advance-width mapping, as the HVAR tests' fontTools helper writes them.
import subprocess

for kind, name in (("unmapped", "hvar-table.bin"), ("mapped", "hvar-table-mapped.bin")):
    subprocess.run(["/usr/bin/python3", "../tests/hvar_fonttools.py", "../tests/data/variable.ttf", "corpus/" + name,
                    kind], check=True, stdout=subprocess.DEVNULL)
