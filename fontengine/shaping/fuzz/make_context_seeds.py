#!/usr/bin/python3
# Writes the contextual seeds of the shaping fuzz corpus ("CX" inputs, see shapingfuzzinput.cpp)
# from the subtables of ../tests/data/context.ttf:
#   /usr/bin/python3 make_context_seeds.py
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def subtable(table, lookup_index, sub_index=0):
    u16 = lambda at: struct.unpack(">H", table[at:at + 2])[0]
    lookup_list = u16(8)
    lookup = lookup_list + u16(lookup_list + 2 + 2 * lookup_index)
    start = lookup + u16(lookup + 6 + 2 * sub_index)
    return table[start:]  # the tables it points to follow it


def seed(name, selector, data, text):
    body = b"CX" + bytes([selector]) + struct.pack("<H", len(data)) + data + text.encode("utf-16-le")
    with open(os.path.join(HERE, "shapingcorpus", name), "wb") as out:
        out.write(body)


def main():
    from fontTools.ttLib import TTFont
    font = TTFont(os.path.join(HERE, "..", "tests", "data", "context.ttf"))
    gsub = font.reader["GSUB"]
    gpos = font.reader["GPOS"]
    seed("context-chained1.bin", 1, subtable(gsub, 2), "xab cde ybc")
    seed("context-chained3.bin", 1 | 16, subtable(gsub, 3), "xa\u0301cex ybdz")
    seed("context-chained2.bin", 4, subtable(gsub, 4), "xay zzb eab aee")
    seed("context-reverse.bin", 2, subtable(gsub, 8), "aax bax")
    seed("context-gpos.bin", 9, subtable(gpos, 1, 1), "xab yb ya")
    # Context format 3 whose record applies the lookup itself, then lookup 1.
    plain = struct.pack(">8H", 3, 1, 2, 16, 0, 0, 0, 1) + struct.pack(">3H", 1, 1, 1)
    seed("context-self.bin", 0, plain, "abc")
    regressions()


def regressions():
    """Hostile subtables that once kept the reader busy far beyond their size."""
    # Context format 3 with thousands of input coverages, each a different three of glyphs 1 to
    # 40: every coverage becomes a class, found and named among all the classes made before it.
    import itertools
    sets = list(itertools.combinations(range(1, 41), 3))[:2000]
    header = 6 + 2 * len(sets)
    offsets = [header + 10 * i for i in range(len(sets))]
    data = struct.pack(">3H", 3, len(sets), 0) + struct.pack(">%dH" % len(sets), *offsets)
    for glyphs in sets:
        data += struct.pack(">5H", 1, 3, *glyphs)
    seed("regression-many-context-classes.bin", 0, data, "abc")


if __name__ == "__main__":
    main()
