#!/usr/bin/python3
"""Writes small distinct TrueType fonts for the font cache benchmark: each its own family and
outlines, so that every one is a collection of its own in the catalogue.

    make_fonts.py <folder> <count>
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def build(path, index):
    fb = FontBuilder(1000, isTTF=True)
    letters = [chr(c) for c in range(ord("A"), ord("Z") + 1)]
    order = [".notdef"] + letters
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord(c): c for c in letters})
    glyphs = {}
    for n, name in enumerate(order):
        pen = TTGlyphPen(None)
        width = 100 + (index * 7 + n * 13) % 400
        pen.moveTo((50, 0))
        pen.lineTo((50, 700))
        pen.lineTo((50 + width, 700 - n * 10))
        pen.lineTo((50 + width, 0))
        pen.closePath()
        glyphs[name] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (600, 50) for name in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Bench Face %04d" % index, "styleName": "Regular"}, mac=True)
    fb.setupOS2()
    fb.setupPost()
    fb.save(path)


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    for index in range(count):
        build(os.path.join(folder, "benchface%04d.ttf" % index), index)


if __name__ == "__main__":
    main()
