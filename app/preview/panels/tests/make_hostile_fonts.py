#!/usr/bin/python3
"""Writes a folder of hostile TrueType fonts for the walk through the preview panels: character maps
with groups up to 0xFFFFFFFF, overlapping and reversed groups and segments, a name table claiming
65,535 records, 65,535 glyphs with empty outlines, huge and zero units per em, and metrics at the
limits of their fields; colour fonts, whole (sbix, CBDT, COLR) and with damaged bitmap tables (sbix and
CBLC/CBDT offsets, counts and images that lie). Usage: make_hostile_fonts.py <folder>; prints one
file name a line.
"""
import struct
import sys
import zlib
from pathlib import Path

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables.DefaultTable import DefaultTable

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "data"))
import make_colour_fixtures  # noqa: E402


def box(width=500, height=700):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((50, height))
    pen.lineTo((width - 50, height))
    pen.lineTo((width - 50, 0))
    pen.closePath()
    return pen.glyph()


def empty():
    return TTGlyphPen(None).glyph()


def raw_table(tag, data):
    table = DefaultTable(tag)
    table.data = data
    return table


def format12(groups):
    body = b"".join(struct.pack(">III", *g) for g in groups)
    return struct.pack(">HHIII", 12, 0, 16 + len(body), 0, len(groups)) + body


def format4(segments):
    """segments: (start, end, delta); the closing 0xFFFF segment is added. Unsorted input stays."""
    segments = list(segments) + [(0xFFFF, 0xFFFF, 1)]
    count = len(segments)
    ends = b"".join(struct.pack(">H", e) for _, e, _ in segments)
    starts = b"".join(struct.pack(">H", s) for s, _, _ in segments)
    deltas = b"".join(struct.pack(">H", d & 0xFFFF) for _, _, d in segments)
    offsets = b"\0\0" * count
    body = ends + b"\0\0" + starts + deltas + offsets
    length = 14 + len(body)
    return struct.pack(">HHHHHHH", 4, length & 0xFFFF, 0, count * 2, 2, 0, 0) + body


def cmap(subtables):
    """subtables: [(platform, encoding, bytes)]"""
    header = struct.pack(">HH", 0, len(subtables))
    offset = 4 + 8 * len(subtables)
    records, data = b"", b""
    for platform, encoding, sub in subtables:
        records += struct.pack(">HHI", platform, encoding, offset + len(data))
        data += sub
    return raw_table("cmap", header + records + data)


def build(family, glyph_count=96, upm=1000, outlines=True, names=None):
    names = names or {}
    fb = FontBuilder(upm if upm > 0 else 1000, isTTF=True)
    order = [".notdef"] + ["g%d" % i for i in range(1, glyph_count)]
    fb.setupGlyphOrder(order)
    cmapping = {0x20 + i - 1: order[i] for i in range(1, min(glyph_count, 0xD800 - 0x20))}
    fb.setupCharacterMap(cmapping)
    glyphs = {name: (box() if outlines and i < 200 else empty()) for i, name in enumerate(order)}
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (500, 50) for name in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    ps = family.replace(" ", "") + "-Regular"
    fb.setupNameTable({"familyName": family, "styleName": "Regular", "uniqueFontIdentifier": ps + ";1.000",
                       "fullName": family + " Regular", "psName": ps, "version": "Version 1.000", **names}, mac=False)
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost(keepGlyphNames=False)
    font = fb.font
    if upm <= 0 or upm > 16384:
        font["head"].unitsPerEm = upm
    return font


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    fonts = {}

    # Groups up to 0xFFFFFFFF, beyond Unicode, over everything.
    f = build("Hostile Wide Groups")
    f["cmap"] = cmap([(3, 1, format4([(0x20, 0x7E, -0x1F)])),
                      (3, 10, format12([(0x20, 0x7E, 1), (0x10FF00, 0xFFFFFFFF, 1), (0x110000, 0xFFFFFFFF, 1),
                                        (0, 0xFFFFFFFF, 1)]))])
    fonts["wide-groups.ttf"] = f

    # Two thousand groups over all of Unicode, and reversed and out-of-order ones between them.
    f = build("Hostile Overlapping Groups")
    groups = []
    for i in range(2000):
        groups.append((0, 0x10FFFF, 1))
        groups.append((0x5000 + i, 0x4000, 2))
    groups.append((0x41, 0x5A, 3))
    f["cmap"] = cmap([(3, 1, format4([(0x20, 0x7E, -0x1F)])), (3, 10, format12(groups))])
    fonts["overlapping-groups.ttf"] = f

    # A format 4 table of 8,000 segments over the whole BMP.
    f = build("Hostile Overlapping Segments")
    f["cmap"] = cmap([(3, 1, format4([(0, 0xFFFE, 1)] * 8000))])
    fonts["overlapping-segments.ttf"] = f

    # Reversed segments only, and a format 12 whose every group is reversed.
    f = build("Hostile Reversed Ranges")
    f["cmap"] = cmap([(3, 1, format4([(0x7E, 0x20, 1), (0x200, 0x100, 1)])),
                      (3, 10, format12([(0x7E, 0x20, 1), (0xFFFFFFFF, 0, 1)]))])
    fonts["reversed-ranges.ttf"] = f

    # 65,535 glyphs, all with empty outlines, most of the BMP mapped.
    fonts["many-empty-glyphs.ttf"] = build("Hostile Empty Glyphs", glyph_count=65535, outlines=False)

    fonts["huge-upm.ttf"] = build("Hostile Huge UPM", upm=65535)
    fonts["zero-upm.ttf"] = build("Hostile Zero UPM", upm=0)

    # Metrics at the limits of their fields.
    f = build("Hostile Metric Limits")
    head, hhea, os2, post = f["head"], f["hhea"], f["OS/2"], f["post"]
    head.xMin, head.yMin, head.xMax, head.yMax = -32768, -32768, 32767, 32767
    hhea.ascent, hhea.descent, hhea.lineGap = 32767, -32768, 32767
    hhea.advanceWidthMax, hhea.minLeftSideBearing, hhea.xMaxExtent = 65535, -32768, 32767
    os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap = 32767, -32768, 32767
    os2.usWinAscent, os2.usWinDescent, os2.xAvgCharWidth = 65535, 65535, 32767
    os2.ySubscriptYSize = os2.ySuperscriptYSize = 32767
    os2.yStrikeoutSize, os2.yStrikeoutPosition = 32767, -32768
    post.italicAngle, post.underlinePosition, post.underlineThickness = -32768.0, -32768, 32767
    for name in f.getGlyphOrder():
        f["hmtx"][name] = (65535, -32768)
    fonts["metric-limits.ttf"] = f

    for name, font in fonts.items():
        # The hostile fields stay as written.
        font.recalcBBoxes = False
        font.save(str(folder / name))

    # A name table claiming 65,535 records (its string offset cannot point past them).
    font = build("Hostile Many Names")
    path = folder / "many-names.ttf"
    count = 65535
    records = b"".join(struct.pack(">HHHHHH", 3, 1, 0x409, i % 26, 8, 0) for i in range(count))
    strings = "Hostile Many Names".encode("utf-16-be")
    font["name"] = raw_table("name", struct.pack(">HHH", 0, count, 0xFFFF) + records + strings)
    font.recalcBBoxes = False
    font.save(str(path))
    fonts["many-names.ttf"] = font

    # Colour fonts as they should be, beside their damaged forms.
    fonts["colour-sbix.ttf"] = make_colour_fixtures.sbix_font()
    fonts["colour-cbdt.ttf"] = make_colour_fixtures.cbdt_font()
    fonts["colour-colr.ttf"] = make_colour_fixtures.colr_font()
    for name in ("colour-sbix.ttf", "colour-cbdt.ttf", "colour-colr.ttf"):
        fonts[name].save(str(folder / name))

    # An sbix table whose strikes and glyph offsets point past its end, a glyph that is its own
    # duplicate, a PNG cut short and one claiming 60,000 by 60,000 pixels.
    font = build("Hostile Damaged Sbix")
    glyphs = 96
    png = make_colour_fixtures.png(20, (200, 0, 0))
    ihdr = struct.pack(">II", 60000, 60000) + png[24:29]
    huge = png[:16] + ihdr + struct.pack(">I", zlib.crc32(b"IHDR" + ihdr)) + png[33:]
    records = [struct.pack(">hh4s", 0, 0, b"dupe") + struct.pack(">H", 1),
               struct.pack(">hh4s", 0, 0, b"png ") + png[:40],
               struct.pack(">hh4s", -32768, 32767, b"png ") + huge,
               struct.pack(">hh4s", 0, 0, b"png ") + png]
    strike_header = 4 + (glyphs + 1) * 4
    offsets, body, at = [], b"", strike_header
    for i in range(glyphs + 1):
        if i == 0:
            offsets.append(at)
        elif i <= len(records):
            body += records[i - 1]
            at += len(records[i - 1])
            offsets.append(at)
        else:
            offsets.append(0xFFFFFFF0 if i % 2 else at)
    strike = struct.pack(">HH", 20, 72) + b"".join(struct.pack(">I", o) for o in offsets) + body
    bad_strike = struct.pack(">HH", 0, 72) + b"\xff" * 8
    header = struct.pack(">HHI", 1, 1, 3)
    first = len(header) + 3 * 4
    font["sbix"] = raw_table("sbix", header + struct.pack(">III", 0xFFFFFF00, first, first + len(strike)) +
                             strike + bad_strike)
    fonts["damaged-sbix.ttf"] = font

    # CBLC sizes whose subtable arrays lie past the table or claim 2^32 - 1 subtables, and a
    # format 1 subtable whose image offsets run past CBDT; CBDT cut short.
    font = build("Hostile Damaged CBDT")
    sizes = 3
    array = 8 + sizes * 48
    line = b"\0" * 12

    def size_record(offset, count, ppem):
        return struct.pack(">IIII", offset, 64, count, 0) + line + line + struct.pack(">HHBBBb", 1, 95, ppem, ppem, 32, 1)

    subtable = struct.pack(">HHI", 1, 17, 4) + b"".join(struct.pack(">I", o) for o in (0, 30, 0xFFFFFF00, 8))
    cblc = struct.pack(">HHI", 3, 0, sizes) + size_record(0xFFFFFFF0, 1, 20) + \
        size_record(array, 0xFFFFFFFF, 40) + size_record(array, 1, 109) + \
        struct.pack(">HHI", 1, 3, 8) + subtable
    font["CBLC"] = raw_table("CBLC", cblc)
    font["CBDT"] = raw_table("CBDT", struct.pack(">HH", 3, 0) + struct.pack(">BBbbB", 20, 20, 0, 20, 20) +
                             struct.pack(">I", 0xFFFFFFFF) + png[:12])
    fonts["damaged-cbdt.ttf"] = font
    for name in ("damaged-sbix.ttf", "damaged-cbdt.ttf"):
        fonts[name].recalcBBoxes = False
        fonts[name].save(str(folder / name))

    for name in sorted(fonts):
        print(name)


if __name__ == "__main__":
    main()
