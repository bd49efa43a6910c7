#!/usr/bin/python3
"""Builds the small fonts the light sfnt reader's tests read. Run with Debian's python3-fonttools."""
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.otlLib.builder import buildStatTable


def square(pen):
    pen.moveTo((100, 0)); pen.lineTo((100, 600)); pen.lineTo((500, 600)); pen.lineTo((500, 0)); pen.closePath()


def build(path, cff=False, stat=False):
    fb = FontBuilder(1000, isTTF=not cff)
    order = [".notdef", "A"]
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x41: "A"})
    if cff:
        glyphs = {}
        for name in order:
            pen = T2CharStringPen(600, None)
            square(pen)
            glyphs[name] = pen.getCharString()
        fb.setupCFF("Tiny-Regular", {"FullName": "Tiny Regular"}, glyphs, {})
    else:
        glyphs = {}
        for name in order:
            pen = TTGlyphPen(None)
            square(pen)
            glyphs[name] = pen.glyph()
        fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (600, 100) for name in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    # Names for (1, 0) and (3, 1) only.
    fb.setupNameTable({"familyName": "Tiny", "styleName": "Regular"}, mac=True)
    fb.setupOS2()
    fb.setupPost()
    if stat:
        buildStatTable(fb.font, [dict(tag="wght", name="Weight", values=[dict(value=400, name="Regular")])])
    fb.save(path)


build("tiny.ttf")
build("tiny-cff.otf", cff=True)
build("tiny-stat.ttf", stat=True)
