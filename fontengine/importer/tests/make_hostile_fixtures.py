#!/usr/bin/python3
"""Writes hostile fonts, each small but asking a reader for work far beyond its size, into a folder:

    /usr/bin/python3 make_hostile_fixtures.py OUTPUT_FOLDER

- gvar-shared.ttf: 3,000 glyphs whose glyph variation data all start at one block of 4,095
  tuples (the offsets go up and down, so every other glyph names the whole block).
- composite-cycle.ttf: composites that name each other and themselves.
- composite-chain.ttf: a chain of 10,000 composites, each naming the next.
- cff-subr-recursion.otf: a CFF charstring whose local subroutine calls itself.
- classdef-65535.ttf: a GDEF whose mark attachment class definition has 65,535 ranges, each of
  a class value of its own.
- colr-cycle.ttf: a COLR version 1 whose base glyph paints itself through PaintColrGlyph.
- cmap-overlap.ttf: a format 12 cmap of 2,000 groups that each cover every code point.
- svg-shared.ttf: 3,000 glyphs that one SVG document of 50,000 elements covers.

The fonts are built byte by byte: no font library would write them.
"""
import os
import struct
import sys


def u16(v):
    return struct.pack(">H", v & 0xFFFF)


def i16(v):
    return struct.pack(">h", v)


def u32(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def sfnt(tables, version=0x00010000):
    tags = sorted(tables)
    out = u32(version) + u16(len(tags)) + u16(0) + u16(0) + u16(0)
    at = 12 + 16 * len(tags)
    body = b""
    for tag in tags:
        data = tables[tag]
        out += tag.encode("ascii") + u32(checksum(data)) + u32(at + len(body)) + u32(len(data))
        body += data + b"\0" * (-len(data) % 4)
    return out + body


def head(loca_long=True):
    return (u32(0x00010000) + u32(0x00010000) + u32(0) + u32(0x5F0F3CF5) + u16(0) + u16(1000) +
            b"\0" * 16 + i16(0) + i16(0) + i16(1000) + i16(1000) + u16(0) + u16(8) + i16(2) +
            i16(1 if loca_long else 0) + i16(0))


def hhea(count):
    return u32(0x00010000) + i16(800) + i16(-200) + i16(0) + u16(1000) + b"\0" * 22 + u16(count)


def maxp(count, truetype=True):
    if not truetype:
        return u32(0x00005000) + u16(count)
    return u32(0x00010000) + u16(count) + b"\0" * 26


def hmtx(count):
    return (u16(500) + i16(0)) * count


def name():
    return u16(0) + u16(0) + u16(6)


def post():
    return u32(0x00030000) + b"\0" * 28


def cmap_format4(code, glyph):
    # One segment for the code, then the closing segment.
    segments = [(code, code, glyph - code), (0xFFFF, 0xFFFF, 1)]
    n = len(segments)
    sub = u16(4) + u16(16 + 8 * n) + u16(0) + u16(2 * n) + u16(4) + u16(1) + u16(0)
    sub += b"".join(u16(e) for _, e, _ in segments) + u16(0)
    sub += b"".join(u16(s) for s, _, _ in segments) + b"".join(u16(d) for _, _, d in segments)
    sub += u16(0) * n
    return u16(0) + u16(1) + u16(3) + u16(1) + u32(12) + sub


def box_glyph():
    flags = b"\x01" * 4
    xs = i16(0) + i16(0) + i16(400) + i16(400)
    ys = i16(0) + i16(700) + i16(700) + i16(0)
    return i16(1) + i16(0) + i16(0) + i16(400) + i16(700) + u16(3) + u16(0) + flags + xs + ys


def composite_glyph(component):
    # ARG_1_AND_2_ARE_WORDS | ARGS_ARE_XY_VALUES, one component moved by (10, 0).
    return i16(-1) + i16(0) + i16(0) + i16(400) + i16(700) + u16(0x0003) + u16(component) + i16(10) + i16(0)


def truetype(glyphs, extra=None, cmap=None):
    glyf = b""
    loca = []
    for g in glyphs:
        loca.append(len(glyf))
        glyf += g + b"\0" * (-len(g) % 4)
    loca.append(len(glyf))
    tables = {
        "head": head(), "hhea": hhea(len(glyphs)), "maxp": maxp(len(glyphs)), "hmtx": hmtx(len(glyphs)),
        "post": post(), "name": name(), "glyf": glyf, "loca": b"".join(u32(o) for o in loca),
        "cmap": cmap if cmap is not None else cmap_format4(0x41, 1),
    }
    tables.update(extra or {})
    return sfnt(tables)


def fvar_one_axis():
    axis = b"wght" + u32(100 << 16) + u32(400 << 16) + u32(900 << 16) + u16(0) + u16(256)
    return u16(1) + u16(0) + u16(16) + u16(2) + u16(1) + u16(20) + u16(0) + u16(8) + axis


def gvar_shared(count):
    # One block of 4,095 tuples, each with an embedded peak and its own "all points", zero deltas.
    tuples = 4095
    headers = b""
    data = b""
    for t in range(tuples):
        serial = b"\x00" + b"\x87" + b"\x87"  # all points; 8 zero x deltas; 8 zero y deltas
        headers += u16(len(serial)) + u16(0xA000) + i16(0x4000 if t % 2 else -0x4000)
        data += serial
    block = u16(tuples) + u16(4 + len(headers)) + headers + data
    # Offsets of even glyphs start at the block, those of odd glyphs end at it.
    offsets = [0 if i % 2 == 0 else len(block) for i in range(count)] + [len(block)]
    array_at = 20 + 4 * (count + 1)
    return (u16(1) + u16(0) + u16(1) + u16(0) + u32(array_at) + u16(count) + u16(1) + u32(array_at) +
            b"".join(u32(o) for o in offsets) + block)


def cff_recursive():
    def index(items):
        if not items:
            return u16(0)
        offsets = [1]
        for item in items:
            offsets.append(offsets[-1] + len(item))
        return u16(len(items)) + b"\x04" + b"".join(u32(o) for o in offsets) + b"".join(items)

    def dict_int(v):
        return b"\x1d" + struct.pack(">i", v)

    # Glyph 1 calls local subroutine 0 (bias 107), which calls itself.
    notdef = b"\x0e"  # endchar
    caller = bytes([139 - 107]) + b"\x0a" + b"\x0e"
    subr = bytes([139 - 107]) + b"\x0a"
    private_without_subrs = dict_int(0) + b"\x13"  # Subrs offset placeholder
    names = index([b"Hostile"])
    strings = index([])
    gsubrs = index([])
    charstrings = index([notdef, caller])
    local = index([subr])
    private_size = len(private_without_subrs)

    def top(charstrings_at, private_at):
        return (dict_int(0) + b"\x0f" + dict_int(charstrings_at) + b"\x11" + dict_int(private_size) +
                dict_int(private_at) + b"\x12")

    header = b"\x01\x00\x04\x04"
    top_len = len(index([top(0, 0)]))
    charstrings_at = len(header) + len(names) + top_len + len(strings) + len(gsubrs)
    private_at = charstrings_at + len(charstrings)
    private = dict_int(private_size) + b"\x13"  # Subrs right after the Private DICT
    cff = header + names + index([top(charstrings_at, private_at)]) + strings + gsubrs + charstrings + private + local
    tables = {
        "head": head(), "hhea": hhea(2), "maxp": maxp(2, False), "hmtx": hmtx(2), "post": post(), "name": name(),
        "cmap": cmap_format4(0x41, 1), "CFF ": cff,
    }
    return sfnt(tables, 0x4F54544F)


def gdef_65535():
    # Offsets are 16-bit: only the last table can be that large. The glyph classes are small.
    ranges = 65535
    glyph_classes = u16(2) + u16(2) + u16(0) + u16(1) + u16(1) + u16(2) + u16(3) + u16(3)
    mark_classes = u16(2) + u16(ranges) + b"".join(u16(i) + u16(i) + u16(i + 1) for i in range(ranges))
    header = u32(0x00010000) + u16(12) + u16(0) + u16(0) + u16(12 + len(glyph_classes))
    return header + glyph_classes + mark_classes


def colr_cycle():
    # Version 1 without layer records; glyph 1 paints itself.
    base_list_at = 34
    paint = b"\x0b" + u16(1)  # PaintColrGlyph(1)
    base_list = u32(1) + u16(1) + u32(10) + paint
    header = (u16(1) + u16(0) + u32(0) + u32(0) + u16(0) + u32(base_list_at) + u32(0) + u32(0) + u32(0) +
              u32(0))
    return header + base_list


def cpal():
    return u16(0) + u16(1) + u16(1) + u16(1) + u32(14) + u16(0) + b"\x00\x00\xff\xff"


def cmap_overlap():
    groups = 2000
    sub = u16(12) + u16(0) + u32(16 + 12 * groups) + u32(0) + u32(groups)
    sub += (u32(0) + u32(0x10FFFF) + u32(1)) * groups
    return u16(0) + u16(1) + u16(3) + u16(10) + u32(12) + sub


def svg_shared():
    document = b'<svg xmlns="http://www.w3.org/2000/svg">' + b"<g/>" * 50000 + b"</svg>"
    records = u16(1) + u16(0) + u16(0xFFFF) + u32(14) + u32(len(document))
    return u16(0) + u32(10) + u32(0) + records + document


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    fonts = {
        "gvar-shared.ttf": truetype([box_glyph()] * 3000, {"fvar": fvar_one_axis(), "gvar": gvar_shared(3000)}),
        "composite-cycle.ttf": truetype([box_glyph(), composite_glyph(2), composite_glyph(1), composite_glyph(3)]),
        "composite-chain.ttf": truetype([box_glyph()] + [composite_glyph(i + 1) for i in range(1, 10001)] +
                                        [box_glyph()]),
        "cff-subr-recursion.otf": cff_recursive(),
        "classdef-65535.ttf": truetype([box_glyph()] * 4, {"GDEF": gdef_65535()}),
        "colr-cycle.ttf": truetype([box_glyph()] * 2, {"COLR": colr_cycle(), "CPAL": cpal()}),
        "cmap-overlap.ttf": truetype([box_glyph()] * 2, cmap=cmap_overlap()),
        "svg-shared.ttf": truetype([box_glyph()] * 3000, {"SVG ": svg_shared()}),
    }
    for name, data in fonts.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
