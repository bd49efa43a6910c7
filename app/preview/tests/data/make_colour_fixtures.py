#!/usr/bin/python3
"""Builds the small colour fonts the drawing tests paint: colour-sbix.ttf holds PNG glyphs in two
strikes (20 and 64 pixels per em) over empty outlines, as bitmap emoji fonts are made;
colour-cbdt.ttf holds the same images as
CBDT/CBLC bitmaps (one 20-pixel strike, PNG glyph images with small metrics) over empty outlines;
colour-colr.ttf holds layered outlines with a palette. Both map space, 0-9, A-Z and a-z onto three
coloured glyphs (red, green, blue), so any text of those characters shows colour.
Run with Debian's python3-fonttools: make_colour_fixtures.py [folder].
"""
import struct
import sys
import zlib
from pathlib import Path

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables.DefaultTable import DefaultTable
from fontTools.ttLib.tables.sbixGlyph import Glyph as SbixGlyph
from fontTools.ttLib.tables.sbixStrike import Strike

COLOURS = [(220, 30, 30), (30, 160, 40), (30, 60, 220)]
CHARACTERS = [0x20] + list(range(0x30, 0x3A)) + list(range(0x41, 0x5B)) + list(range(0x61, 0x7B))


def png(size, colour):
    """A square of the colour with a transparent corner notch: RGBA, 8 bits a channel."""
    rows = b""
    for y in range(size):
        row = b"\0"
        for x in range(size):
            notch = x < size // 4 and y < size // 4
            row += bytes((*colour, 0 if notch else 255))
        rows += row

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + \
        chunk(b"IEND", b"")


def square(x0=100, y0=0, x1=700, y1=700):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def base(family, order, glyphs, advance=800):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({c: order[1 + i % 3] for i, c in enumerate(CHARACTERS)})
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (advance, 100) for name in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    ps = family.replace(" ", "") + "-Regular"
    fb.setupNameTable({"familyName": family, "styleName": "Regular", "uniqueFontIdentifier": ps + ";1.000",
                       "fullName": family + " Regular", "psName": ps, "version": "Version 1.000"}, mac=False)
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost(keepGlyphNames=False)
    return fb


def sbix_font():
    order = [".notdef", "red", "green", "blue"]
    empty = TTGlyphPen(None).glyph()
    # Each image fills the em, so the advance is the em.
    fb = base("Colour Sbix Test", order, {name: empty for name in order}, advance=1000)
    sbix = newTable("sbix")
    sbix.version, sbix.flags = 1, 1
    for ppem in (20, 64):
        strike = Strike(ppem=ppem, resolution=72)
        for name, colour in zip(order[1:], COLOURS):
            # The image spans the em from the descender up, as emoji images do.
            strike.glyphs[name] = SbixGlyph(glyphName=name, graphicType="png ", originOffsetX=0,
                                            originOffsetY=-ppem // 5, imageData=png(ppem, colour))
        sbix.strikes[ppem] = strike
    fb.font["sbix"] = sbix
    return fb.font


def cbdt_font():
    order = [".notdef", "red", "green", "blue"]
    empty = TTGlyphPen(None).glyph()
    fb = base("Colour CBDT Test", order, {name: empty for name in order}, advance=1000)
    ppem = 20
    # Glyphs 1 to 3, image format 17: small metrics (height, width, bearing x, bearing y, advance),
    # the PNG's length and the PNG.
    images = b""
    offsets = [4]
    for colour in COLOURS:
        data = png(ppem, colour)
        images += struct.pack(">BBbbBI", ppem, ppem, 0, ppem * 4 // 5, ppem, len(data)) + data
        offsets.append(4 + len(images))
    cbdt = DefaultTable("CBDT")
    cbdt.data = struct.pack(">HH", 3, 0) + images
    # One strike: its size record, then the subtable array and one index subtable of format 1.
    line = struct.pack(">bbBbbbbbbbbb", 16, -4, ppem, 0, 0, 0, 0, 0, 0, 0, 0, 0)
    array_offset = 8 + 48
    size = struct.pack(">IIII", array_offset, 8 + 8 + 4 * len(offsets), 1, 0) + line + line + \
        struct.pack(">HHBBBb", 1, 3, ppem, ppem, 32, 1)
    subtable = struct.pack(">HHI", 1, 17, 0) + b"".join(struct.pack(">I", o) for o in offsets)
    cblc = DefaultTable("CBLC")
    cblc.data = struct.pack(">HHI", 3, 0, 1) + size + struct.pack(">HHI", 1, 3, 8) + subtable
    fb.font["CBDT"] = cbdt
    fb.font["CBLC"] = cblc
    return fb.font


def colr_font():
    order = [".notdef", "red", "green", "blue", "layer.square", "layer.inner"]
    glyphs = {name: square() for name in order}
    glyphs["layer.inner"] = square(250, 150, 550, 550)
    fb = base("Colour COLR Test", order, glyphs)
    # Palette entries: the three colours and white; each glyph is its colour with a white inner square.
    fb.setupCPAL([[(r / 255, g / 255, b / 255, 1.0) for r, g, b in COLOURS] + [(1.0, 1.0, 1.0, 1.0)]])
    fb.setupCOLR({name: [("layer.square", i), ("layer.inner", 3)] for i, name in enumerate(order[1:4])},
                 version=0)
    return fb.font


def main():
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent
    sbix_font().save(str(folder / "colour-sbix.ttf"))
    cbdt_font().save(str(folder / "colour-cbdt.ttf"))
    colr_font().save(str(folder / "colour-colr.ttf"))


if __name__ == "__main__":
    main()
