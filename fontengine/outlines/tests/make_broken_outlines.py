#!/usr/bin/python3
"""Writes the broken-outline fixture of the outline check tests: a small TrueType font whose
glyphs each carry one fault the outline checks look for (or none), glyf records written as given.

Glyphs (1000 units per em, outer contours clockwise as TrueType wants them):
  clean        a square, nothing to report
  small        the square and a contour of two points
  overlap      two squares that cross
  reversed     a square drawn counter-clockwise
  extreme      a curve whose top is an off-curve control, not a point
  knot         an off-curve point on top of its neighbour
  redundant    the square with an on-curve point in the middle of an edge
  dupcontour   the same square twice
  dupcomp      a composite placing "clean" twice in the same way
  emptycomp    a composite of "clean" and the empty "space"
  compoverlap  a composite of "clean" and "clean" moved so that they cross
  selfcross    a contour crossing itself, a bow tie

Usage: make_broken_outlines.py OUTPUT
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.ttLib.tables import ttProgram
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent, GlyphCoordinates


def simple(*contours):
    """contours: lists of (x, y, on)."""
    g = Glyph()
    g.numberOfContours = len(contours)
    coords, flags, ends = [], [], []
    for c in contours:
        for x, y, on in c:
            coords.append((x, y))
            flags.append(1 if on else 0)
        ends.append(len(coords) - 1)
    g.coordinates = GlyphCoordinates(coords)
    g.flags = bytearray(flags)
    g.endPtsOfContours = ends
    g.program = ttProgram.Program()
    g.program.fromBytecode(b"")
    return g


def composite(*members):
    g = Glyph()
    g.numberOfContours = -1
    g.components = []
    for name, dx, dy in members:
        c = GlyphComponent()
        c.glyphName = name
        c.x, c.y = dx, dy
        c.flags = 0x0002  # ARGS_ARE_XY_VALUES
        g.components.append(c)
    return g


def square(x, y, size, clockwise=True):
    pts = [(x, y, 1), (x, y + size, 1), (x + size, y + size, 1), (x + size, y, 1)]
    return pts if clockwise else [pts[0]] + pts[:0:-1]


def empty():
    g = Glyph()
    g.numberOfContours = 0
    return g


glyphs = {
    ".notdef": empty(),
    "space": empty(),
    "clean": simple(square(100, 100, 400)),
    "small": simple(square(100, 100, 400), [(600, 100, 1), (600, 500, 1)]),
    "overlap": simple(square(100, 100, 400), square(300, 300, 400)),
    "reversed": simple(square(100, 100, 400, clockwise=False)),
    "extreme": simple([(100, 100, 1), (300, 500, 0), (500, 100, 1)]),
    "knot": simple([(100, 100, 1), (100, 500, 0), (100, 500, 0), (500, 500, 1), (500, 100, 1)]),
    "redundant": simple([(100, 100, 1), (100, 300, 1), (100, 500, 1), (500, 500, 1), (500, 100, 1)]),
    "dupcontour": simple(square(100, 100, 400), square(100, 100, 400)),
    "dupcomp": composite(("clean", 0, 0), ("clean", 0, 0)),
    "emptycomp": composite(("clean", 0, 0), ("space", 0, 0)),
    "compoverlap": composite(("clean", 0, 0), ("clean", 200, 200)),
    "selfcross": simple([(100, 100, 1), (100, 500, 1), (500, 100, 1), (500, 500, 1)]),
}
order = list(glyphs)
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(order)
fb.setupCharacterMap({0x20: "space"})
fb.setupGlyf(glyphs)
glyf = fb.font["glyf"]
for name in order:
    glyf[name].recalcBounds(glyf)
# Side bearings as the boxes give them, so that no reader moves a glyph.
fb.setupHorizontalMetrics({name: (800, getattr(glyf[name], "xMin", 0)) for name in order})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Broken Outlines", "styleName": "Regular"})
fb.setupOS2()
fb.setupPost()
fb.font.save(sys.argv[1])
